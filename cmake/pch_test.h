// Precompiled header of the test programs: GoogleTest and the standard
// headers nearly every test includes.
#pragma once
#ifdef __cplusplus
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#endif
