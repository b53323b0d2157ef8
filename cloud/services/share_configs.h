// Share configurations: the places besides the cloud account that the user
// sends flights to. The program keeps them per account in a local JSON
// document; these read and write it.
//
// Document: {"_embedded": {<kShareConfigsRel>: [ {config}, ... ]}}, each
// config with "updated_at", "created_at", "plugin", "version",
// "version_api", "config" (its XML settings text) and "name", each left out
// when it has no value. A bare array is read too.
#pragma once

#include "core/cstring.h"
#include "core/json_model.h"
#include "core/json_tree.h"

namespace cloud {

class CStreamBase;

// The configs relation of the retired service that delivered the list; the
// reader and the writer share it.
extern const char* const kShareConfigsRel;

// One configuration object into config; false (the element is refused)
// without a string "plugin" and integers "version" and "version_api".
bool ReadShareConfig(yajl_val object, CJShareConfig& config);
// The whole stream as a list document into configs (emptied first); false
// when it is no JSON, holds no array, or any element is refused.
bool ReadShareConfigList(CStreamBase* stream, CJsonConfigArray& configs);
// The list document of configs (pretty-printed, four blanks) at the
// stream's position; true when all of it was written.
bool WriteShareConfigList(const CJsonConfigArray& configs, CStreamBase* stream);

}  // namespace cloud
