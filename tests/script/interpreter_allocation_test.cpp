// Passes of a running script allocate nothing once the first has run: the
// commands, their arguments and every kind of expression (integer, real and
// text arithmetic, an element of an array, a condition, a subroutine call
// with values) reuse storage the script's link or the first pass made.
// The test program's operator new counts the allocations made while a
// test asks it to.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "tests/script/interpreter_fixture.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};

// Every replaceable form of operator new and delete is replaced, so that
// what one form allocates is always released by the matching one (the
// sanitizer build checks that).
void* counted_allocation(std::size_t size, std::size_t alignment) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void* throwing_allocation(std::size_t size, std::size_t alignment) {
  if (void* p = counted_allocation(size, alignment)) return p;
  throw std::bad_alloc();
}
constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

// GCC takes the release of what operator new returned by free() for a
// mismatch; here both sides are malloc's.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) { return throwing_allocation(n, kPlain); }
void* operator new[](std::size_t n) { return throwing_allocation(n, kPlain); }
void* operator new(std::size_t n, std::align_val_t a) { return throwing_allocation(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return throwing_allocation(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted_allocation(n, kPlain); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted_allocation(n, kPlain); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_allocation(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_allocation(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using InterpreterAllocation = InterpreterTest;

constexpr uint16_t kCounter = 1000, kCopy = 1001, kReal = 1002, kText = 1003, kArray = 1004, kName = 1005;

TEST_F(InterpreterAllocation, PassesAfterTheFirstAllocateNothing) {
  int_variable(kCounter);
  int_variable(kCopy);
  real_variable(kReal);
  text_variable(kText);
  text_variable(kName);
  VariableDefSpec array;
  array.number = kArray;
  array.dims = {10};
  game.variables.push_back(array);
  main()
      .label("SYSTEM_START")
      .assign(expr_ref(kName), "player")
      .label("PASS")
      .loop(50)
      .assign(expr_ref(kCounter), 1, kAssignAdd)
      .if_(ExprCode().var(kCounter).integer(0).op('>'))
      .assign(expr_ref(kCopy), ArgValue(expr_var(kCounter)))
      .end_if()
      .assign(ExprCode().element(kArray, {ExprCode().var(kCounter).integer(10).op('%')}), ArgValue(expr_var(kCopy)))
      .assign(expr_ref(kReal), ArgValue(ExprCode().var(kReal).real(1.5).op('*').real(2.0).op('+'), kValueReal))
      .assign(expr_ref(kText), ArgValue(ExprCode().text("name:").var(kName).op('+').text("!").op('+'), kValueTextInt))
      .call("SUB", {ArgValue(expr_var(kCounter)), 2.5, "x"})
      .loop_end()
      .wait(1)
      .goto_("PASS")
      .label("SUB")
      .ret({ArgValue(expr_var(kCopy))});
  load();
  passes(2);
  ASSERT_TRUE(msg_raised_log().empty()) << message_list();
  ASSERT_EQ(int_var(kCounter), 100);

  allocations = 0;
  counting = true;
  passes(20);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  EXPECT_EQ(int_var(kCounter), 1100);
  EXPECT_EQ(int_var(kArray, 0), 1100);
  EXPECT_EQ(text_var(kText), "name:player!");
}

}  // namespace
