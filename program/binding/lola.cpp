#include "binding/lola.h"

TCLoLaPoint::~TCLoLaPoint() { DisposeLevel(FCLoLaPointPtr, Host_delete_CLoLaPoint); }

double TCLoLaPoint::GetLo() const noexcept { return Host_CLoLaPoint_lo_get(FCLoLaPointPtr); }
void TCLoLaPoint::SetLo(double lo) noexcept { Host_CLoLaPoint_lo_set(FCLoLaPointPtr, lo); }
double TCLoLaPoint::GetLa() const noexcept { return Host_CLoLaPoint_la_get(FCLoLaPointPtr); }
void TCLoLaPoint::SetLa(double la) noexcept { Host_CLoLaPoint_la_set(FCLoLaPointPtr, la); }

TCLoLaRect::~TCLoLaRect() { DisposeLevel(FCLoLaRectPtr, Host_delete_CLoLaRect); }
