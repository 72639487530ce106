#pragma once

#include <functional>

namespace http {

// Runs `work` on a thread of its own while this (GUI) thread keeps handling
// events, and returns when the work is done: windows keep painting and
// answering while the network is slow.
void RunWhilePumping(const std::function<void()>& work);

}  // namespace http
