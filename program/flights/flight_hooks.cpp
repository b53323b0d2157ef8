/*
 * Supplies service objects that do nothing and a single program-wide services record, starting
 * from them, that the program replaces at start-up.
 */
#include "flights/flight_hooks.h"

TFlightServices TFlightServices::None() noexcept {
  // Function-local statics live until exit, so the returned pointers stay valid.
  static const IElevationSource terrain;
  static IWindStore windStore;
  static const IPolarFinder polars;
  static IFlightValidator validator;
  return {&terrain, &windStore, &polars, &validator};
}

TFlightServices TFlightServices::Completed() const noexcept {
  const TFlightServices none = None();
  // Each null field is replaced on its own; set ones are kept.
  return {Terrain ? Terrain : none.Terrain, WindStore ? WindStore : none.WindStore, Polars ? Polars : none.Polars,
          Validator ? Validator : none.Validator};
}

TFlightServices& ProgramFlightServices() noexcept {
  static TFlightServices services = TFlightServices::None();
  return services;
}
