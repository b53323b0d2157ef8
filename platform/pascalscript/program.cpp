/*
 * Frees a compiled Program's owned parts and constant object trees, and looks up globals by name.
 */
#include "pascalscript/program.h"

#include "pascalscript/nodes.h"
#include "pascalscript/types.h"

namespace pascalscript {

namespace {
// Frees a constant's object tree; every immortal object has one owner.
void destroyTree(Obj* o) {
  auto detach = [](Value& v) {
    // Nested objects with negative rc are freed recursively; the slot is then reset to a zero
    // scalar.
    if (v.kind == VKind::Object && v.o && v.o->rc < 0) destroyTree(v.o);
    v.kind = VKind::Scalar;
    v.i = 0;
  };
  if (o->kind == ObjKind::Record)
    for (Value& f : static_cast<RecObj*>(o)->fields) detach(f);
  if (o->kind == ObjKind::Array)
    for (Value& e : static_cast<ArrObj*>(o)->elems) detach(e);
  destroyObj(o);
}
}  // namespace

Program::~Program() {
  // The owned containers are released first, then each constant's object tree.
  nodes.clear();
  routines.clear();
  globals.clear();
  hostFuncs.clear();
  for (Value& v : constants) {
    if (v.kind == VKind::Object && v.o) destroyTree(v.o);
    v.kind = VKind::Scalar;
  }
}

const GlobalInfo* Program::findGlobal(std::string_view name) const {
  // Keys are lower-case, so lookup ignores ASCII case.
  auto it = globalIndex.find(lowerAscii(name));
  return it == globalIndex.end() ? nullptr : &globals[size_t(it->second)];
}

}  // namespace pascalscript
