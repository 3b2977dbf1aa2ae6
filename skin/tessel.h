// Structural failures of a skin. They derive from nothing of the program and carry
// wide strings; the skin engine never catches them, so a skin that lacks a node or a
// part that a screen needs stops that screen's construction.
#pragma once

#include <string>

// tessel: the namespace of the skin engine's exceptions (and nothing else).
namespace tessel {

// A type name was registered a second time.
struct NodeAlreadyRegistered {
    std::u16string name;
};

// No element class is registered under the type name (a child without "type" asks
// for the empty name).
struct NodeNotRegistered {
    std::u16string name;
};

// A screen loads itself from a top-level node that the skin does not have.
struct NodeNotFoundInSkin {
    std::u16string name;
};

// A screen binds a descendant by id and there is none.
struct NodeNotFound {
    std::u16string element_id;
    std::u16string wanted_id;
};

// A skin file whose records do not hold together (an offset outside the file, a name
// without its terminator, a cycle, an index outside its table). Such a file is refused
// as a whole when it loads, so lookups on a loaded skin never need to check.
struct SkinFileDamaged {
    std::u16string reason;
};

}  // namespace tessel
