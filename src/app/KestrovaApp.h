#pragma once

#include <memory>

namespace platform {
class NamedMutex;
}

namespace app {

// The application object: one running instance at a time. It holds the
// instance mutex for the life of the process, so the mutex exists exactly
// while this instance runs.
class CKestrovaApp {
public:
    static constexpr const char* kInstanceMutex = "Kestrova - Controller";
    enum class Claim { First, Another, Failed };

    CKestrovaApp();
    ~CKestrovaApp();
    CKestrovaApp(const CKestrovaApp&) = delete;
    CKestrovaApp& operator=(const CKestrovaApp&) = delete;

    // Another: a second instance, which ends at once. Failed: the runtime
    // folder's objects cannot be made.
    Claim ClaimInstance();

private:
    std::unique_ptr<platform::NamedMutex> mInstance;
};

}  // namespace app
