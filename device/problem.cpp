/*
 * Keeps the last failure text per thread, so threads never overwrite each other's message.
 */
#include "device/problem.h"

namespace device {
namespace {
thread_local std::string g_problem;
}

void set_problem(std::string text) { g_problem = std::move(text); }
const std::string& last_problem() { return g_problem; }
void clear_problem() { g_problem.clear(); }

}  // namespace device
