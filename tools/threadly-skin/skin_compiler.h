// The skin compiler: a readable XML skin source in, the binary skin image out.
//
// Source form:
//   <skin>
//     <node name="FormMain" anchor_x="BOTH_SIDE">          top-level node, by name
//       <int name="cache" value="1"/>                       integer (decimal, -1, 0x..)
//       <font name="font" spec="10 1 0 0 Tahoma"/>          font specification
//       <point name="design_size" x="120" y="-4"/>          point (signed 16-bit)
//       <string name="text" value="Caption"/>               string (or as element text)
//       <picture name="src" file="button" a="0,0" b="6,6" c="26,26" d="32,32" flag="0"/>
//       <color name="color" value="#1E2A38"/>               colour (or r="" g="" b="")
//       <node type="image" id="icon"> ... </node>           child node
//     </node>
//   </skin>
// Any XML attribute of a <node> other than "name" is a string attribute ("type", "id",
// "anchor_x", ...). A picture's a defaults to 0,0, b to a, d to the picture's size
// (read from file.bmp or file.png in the picture folders) and c to d.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace threadly {

struct SkinSourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SkinCompileOptions {
    // Folders searched for a picture's file when its size is needed.
    std::vector<std::string> picture_dirs;
};

// Throws SkinSourceError naming the node and attribute at fault.
std::vector<unsigned char> compile_skin(std::string_view source, const SkinCompileOptions& options = {});

// A loaded skin image written back as source; compiling it gives an equivalent skin.
// Throws tessel::SkinFileDamaged for a damaged image.
std::string dump_skin(const std::vector<unsigned char>& image);

}  // namespace threadly
