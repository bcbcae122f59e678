#pragma once
// Runs a test body on a thread with a small stack (256 KiB), on which a
// walk that recursed once per node of a chain of some 20,000 nodes would
// overflow: the tests of long chains use it to show that walks loop along
// chains instead.

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>

namespace tivak::testing_support {

constexpr size_t kSmallStack = 256 * 1024;

// Runs `body` on a thread of kSmallStack bytes of stack and waits for it.
template <class Body>
void on_small_stack(Body body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kSmallStack);
  pthread_t thread;
  auto run = [](void* b) -> void* {
    (*static_cast<Body*>(b))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace tivak::testing_support
