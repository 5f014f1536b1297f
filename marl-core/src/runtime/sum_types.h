#pragma once

// Two small idioms for the sum types of the standard library, shared by
// every module that needs them.

#include <expected>
#include <utility>

// Evaluates `expr` (a std::expected) into a new local `var`; on an error,
// returns that error from the calling function as std::unexpected. The
// caller's result type must be constructible from it.
#define MARL_TRY(var, expr) \
  auto var = (expr);        \
  if (!var) return std::unexpected(std::move(var).error())

namespace marl_core::runtime {

// A visitor made of several lambdas, one per alternative of a variant:
// std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, v).
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

}  // namespace marl_core::runtime
