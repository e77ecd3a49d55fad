/*
 * Holds the replaceable process-wide Env; with no replacement set, GetEnv falls back to
 * PosixEnv().
 */
#include "platform/env.h"

namespace kes {
namespace {
Env* g_env = nullptr;
}  // namespace

Env* GetEnv() { return g_env != nullptr ? g_env : PosixEnv(); }

Env* SetEnv(Env* env) {
  Env* previous = GetEnv();
  g_env = env;
  return previous;
}

}  // namespace kes
