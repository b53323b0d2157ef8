// The band colour of the header rows of statistics pages and printed task
// tables, as the user chose it (0x00BBGGRR); start-up sets it.
#pragma once

#include <cstdint>

uint32_t& StatHeaderColor() noexcept;
