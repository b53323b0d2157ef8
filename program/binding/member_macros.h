// Definitions of the data-member accessors of record wrappers: each pair is
// one _get and one _set export over the level pointer F<Class>Ptr. Only for
// .cpp files of the binding.
#pragma once

#include "binding/host_text.h"

#define BINDING_TEXT_GET(Wrapper, Class, Name) \
  QString Wrapper::Get##Name() const { return binding::TakeHostText(Host_##Class##_##Name##_get(F##Class##Ptr)); }

#define BINDING_TEXT(Wrapper, Class, Name) \
  BINDING_TEXT_GET(Wrapper, Class, Name)   \
  void Wrapper::Set##Name(const QString& value) { Host_##Class##_##Name##_set(F##Class##Ptr, binding::TUtf8Arg(value)); }

#define BINDING_VALUE_GET(Wrapper, Class, Name, Type) \
  Type Wrapper::Get##Name() const noexcept { return Host_##Class##_##Name##_get(F##Class##Ptr); }

#define BINDING_VALUE(Wrapper, Class, Name, Type) \
  BINDING_VALUE_GET(Wrapper, Class, Name, Type)   \
  void Wrapper::Set##Name(Type value) noexcept { Host_##Class##_##Name##_set(F##Class##Ptr, value); }

#define BINDING_BOOL(Wrapper, Class, Name)                                                                  \
  bool Wrapper::Get##Name() const noexcept { return Host_##Class##_##Name##_get(F##Class##Ptr) != 0; }      \
  void Wrapper::Set##Name(bool value) noexcept { Host_##Class##_##Name##_set(F##Class##Ptr, value ? 1 : 0); }
