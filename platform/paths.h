// Path macros and their expansion to host paths.
//
// A path may begin with one macro ("%app_path%", "%my_documents%", ...): its value is a
// host path. A path that begins with "/" or a backslash after expansion is a device
// path and lives under the device root. Every "/" and backslash of the part copied
// from the input comes out as "/", the separator of this platform. Expanding a path
// that is already inside the device root or the program's folder changes nothing but
// its separators, so expanded paths can be handed on to functions that expand again.
#pragma once

#include <string>

namespace threadly {

std::u16string expand_path(const std::u16string& path);

// Host path (UTF-8) of a path, ready for the host's file functions.
std::string host_path(const std::u16string& path);

// The path as the phone names it, for showing to the user: a path inside the device
// root becomes "\My Documents\..." with the phone's separators; any other path is
// returned as it is.
std::u16string phone_path(const std::u16string& path);

// Full path of the running executable. The folder can be overridden with
// THREADLY_APP_PATH (tests and tools keep the program's files elsewhere).
std::u16string get_app_path();

// Whether the (expanded) path is the folder or lies inside it, comparing names without
// regard to ASCII case as the phone does.
bool is_in_folder(const std::u16string& path, const std::u16string& folder);

// The directory without a trailing separator, "/", then the name; the name alone for
// an empty directory.
std::u16string join_path(const std::u16string& directory, const std::u16string& name);

}  // namespace threadly
