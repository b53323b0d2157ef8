// The catalogue of usage events: categories, actions and the events the
// commands report (category, action, name), an anonymous visitor id per
// run and the screen resolution. Reporting an event sends nothing: no event
// leaves the program.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

struct TMatomoAction {
  QString Category, Action;
};

struct TMatomoEvent {
  QString Category, Action, Name;
};

class TMatomo {
 public:
  // seed: of the run's generator the visitor id is made from.
  explicit TMatomo(uint64_t seed);

  // 16 upper-case hexadecimal digits.
  const QString& VisitorId() const noexcept { return FVisitorId; }
  // "&res=WxH" of the first screen, empty when it is not known.
  const QString& Resolution() const noexcept { return FResolution; }
  void SetResolution(int width, int height);

  const std::vector<QString>& Categories() const noexcept { return FCategories; }
  const std::vector<TMatomoAction>& Actions() const noexcept { return FActions; }
  const std::vector<TMatomoEvent>& Events() const noexcept { return FEvents; }
  // The catalogue's event; null when it has none of that name.
  const TMatomoEvent* FindEvent(const QString& category, const QString& action, const QString& name) const;

  // Reports an event: passes its name on to SendEvent.
  void TrackEvent(const TMatomoEvent& event);
  void TrackEvent(const QString& category, const QString& action, const QString& name);
  // Sends nothing.
  void SendEvent(const QString& text, const QString& name) {}

 private:
  QString FVisitorId;
  QString FResolution;
  std::vector<QString> FCategories;
  std::vector<TMatomoAction> FActions;
  std::vector<TMatomoEvent> FEvents;
};

// The program's catalogue, made on first use with a per-run seed.
TMatomo& Matomo();
