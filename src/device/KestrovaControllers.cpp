/*
 * Keeps one CKestrovaController for each usable board of the DeviceAccessLayer, keyed by product
 * id and serial number, plus two side maps: board handle to key, and dense 0-based index to key in
 * handle-table order. OpenAll opens the layer and builds the controllers. Rescan moves the
 * controllers of boards the layer closed into mGone, where they stay until DropGone, and adds
 * controllers for handles that have none. CloseAll closes the layer before it shuts the
 * controllers down. The FindBy functions ask each board for its EEPROM product bytes and return
 * the matches keyed by serial number.
 */
#include "device/KestrovaControllers.h"

#include "device/hid/CompositeHidBackend.h"

#include <cstdio>
#include <exception>
#include <set>
#include <thread>

namespace device {

namespace {

// Accepts exactly two hex digits in either case, so "4a" gives 4 × 16 + 10 = 74 (0x4A); on any
// failure `value` is left unchanged.
bool ParseHexByte(const std::string& text, std::uint8_t& value) {
    if (text.size() != 2) return false;
    unsigned result = 0;
    for (char c : text) {
        result <<= 4;
        if (c >= '0' && c <= '9') result |= static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F') result |= static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') result |= static_cast<unsigned>(c - 'a' + 10);
        else return false;
    }
    value = static_cast<std::uint8_t>(result);
    return true;
}

}  // namespace

CKestrovaControllers::CKestrovaControllers(std::unique_ptr<hid::IHidBackend> backend)
    : mBackend(std::move(backend)), mLayer(std::make_unique<DeviceAccessLayer>(*mBackend)) {}

CKestrovaControllers::CKestrovaControllers() : CKestrovaControllers(hid::MakeSystemBackend()) {}

// CloseAll clears mFirstHandle, so the second check only closes a layer that still holds a handle
// while the set is not opened.
CKestrovaControllers::~CKestrovaControllers() {
    if (mOpened) CloseAll();
    if (mFirstHandle != 0) mLayer->DeviceCloseAll();
}

// "%.04X" prints at least four uppercase hex digits, so product 0x4102 with serial "AB12" gives
// "4102-AB12"; the 32-byte buffer cuts longer keys to 31 characters.
std::string CKestrovaControllers::MakeKey(std::uint16_t productId, const std::string& serial) {
    char text[32];
    std::snprintf(text, sizeof text, "%.04X-%s", productId, serial.c_str());
    return text;
}

bool CKestrovaControllers::OpenAll() {
    if (mOpened) return true;
    // A handle that is still held while the set is not opened makes OpenAll refuse rather than
    // open the layer a second time.
    if (mFirstHandle != 0) return false;
    // Notices are cleared here so that they describe only this open.
    mNotices.clear();
    mFirstHandle = mLayer->DeviceOpenAll();
    if (mFirstHandle == 0) return false;
    mOpened = true;
    NoteUntakenBoards();
    const int count = mLayer->DeviceCount();
    for (int i = 1; i <= count; ++i) AddController(mLayer->DeviceHandle(i));
    IndexKeys();
    return true;
}

// When a serial number is already taken, the new controller is destroyed on return and its handle
// gets no entry in mHandleKeys, so each Rescan tries that board again.
std::string CKestrovaControllers::AddController(BoardHandle handle) {
    auto controller = std::make_unique<CKestrovaController>(*mLayer, handle, true);
    // The serial number names the module everywhere (configuration, tree,
    // named objects): a second board with the same one would take over the first's.
    const std::string serial = controller->GetSerialNumber();
    for (const auto& [key, present] : mControllers) {
        if (present->GetSerialNumber() != serial) continue;
        mNotices.push_back("Two Kestrova boards have the serial number \"" + serial +
                           "\"; only the first one found is used.");
        return {};
    }
    const std::string key = MakeKey(controller->GetDeviceProductId(), serial);
    mHandleKeys[handle] = key;
    mControllers[key] = std::move(controller);
    return key;
}

void CKestrovaControllers::NoteUntakenBoards() {
    if (const int untaken = mLayer->DeviceUntakenCount(); untaken > 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%d more Kestrova boards are connected than the %zu that can be used; they are ignored.",
                      untaken, DeviceAccessLayer::kMaxBoards);
        mNotices.push_back(text);
    }
}

// Handles without a key are skipped, so indexes stay dense: with table handles A, B, C where B has
// no controller, index 0 is A and index 1 is C.
void CKestrovaControllers::IndexKeys() {
    mIndexKeys.clear();
    int index = 0;
    const int count = mLayer->DeviceCount();
    for (int i = 1; i <= count; ++i) {
        auto found = mHandleKeys.find(mLayer->DeviceHandle(i));
        if (found != mHandleKeys.end()) mIndexKeys[index++] = found->second;
    }
}

CKestrovaControllers::Changes CKestrovaControllers::Rescan() {
    Changes changes;
    if (!mOpened) return changes;
    mNotices.clear();
    const auto result = mLayer->DeviceRescan();
    for (BoardHandle handle : result.closed) {
        auto found = mHandleKeys.find(handle);
        if (found == mHandleKeys.end()) continue;  // a board that shared a serial number: no controller
        const std::string key = found->second;
        mHandleKeys.erase(found);
        auto controller = mControllers.find(key);
        if (controller == mControllers.end()) continue;
        // The controller is moved rather than destroyed, so a caller still holding its pointer can
        // stop using it before DropGone deletes it.
        mGone[key] = std::move(controller->second);
        mControllers.erase(controller);
        changes.gone.push_back(key);
    }
    NoteUntakenBoards();
    // New boards, and boards left without a controller before because another had their serial number.
    const int count = mLayer->DeviceCount();
    // Every handle without a key is offered again, which covers both new boards and boards refused
    // earlier for a duplicate serial number.
    for (int i = 1; i <= count; ++i) {
        const BoardHandle handle = mLayer->DeviceHandle(i);
        if (mHandleKeys.count(handle) != 0) continue;
        if (std::string key = AddController(handle); !key.empty()) changes.added.push_back(key);
    }
    IndexKeys();
    // With no board left, the layer is closed and the set counts as not opened; controllers in
    // mGone are kept for DropGone.
    if (count == 0) {
        mLayer->DeviceCloseAll();
        mFirstHandle = 0;
        mOpened = false;
    } else {
        // mFirstHandle follows the first table entry, so OpenAll and the destructor see a held
        // handle as long as any board remains.
        mFirstHandle = mLayer->DeviceHandle(1);
    }
    return changes;
}

void CKestrovaControllers::DropGone() { ShutdownEach(mGone); }

void CKestrovaControllers::ShutdownEach(std::map<std::string, std::unique_ptr<CKestrovaController>>& controllers) {
    // The erase sits in the loop step, so an entry is removed even when its Shutdown throws a
    // std::exception.
    for (auto it = controllers.begin(); it != controllers.end(); it = controllers.erase(it)) {
        try {
            it->second->Shutdown();
            it->second.reset();
        } catch (const std::exception&) {
            // One board that fails to shut down must not keep the others open.
        }
    }
}

void CKestrovaControllers::CloseAll() {
    // The layer goes first: a switch read thread blocked in a read wakes and ends.
    if (mFirstHandle != 0) {
        mLayer->DeviceCloseAll();
        mFirstHandle = 0;
    }
    // Notices are kept; only the maps of controllers, handles and indexes are emptied.
    mOpened = false;
    ShutdownEach(mControllers);
    ShutdownEach(mGone);
    mIndexKeys.clear();
    mHandleKeys.clear();
}

std::string CKestrovaControllers::KeyOf(int index) const {
    auto found = mIndexKeys.find(index);
    // An index with no board gives an empty key.
    return found == mIndexKeys.end() ? std::string() : found->second;
}

CKestrovaControllers::ControllerMap CKestrovaControllers::FindByBoardProduct(std::uint8_t high, std::uint8_t low) {
    ControllerMap result;
    for (auto& [key, controller] : mControllers) {
        std::uint8_t h = 0;
        std::uint8_t l = 0;
        if (controller->GetBoardProduct(&h, &l, 1, false) && h == high && l == low) {
            // Results are keyed by serial number, not by the product-serial key of mControllers.
            result[controller->GetSerialNumber()] = controller.get();
        }
    }
    return result;
}

CKestrovaControllers::ControllerMap CKestrovaControllers::FindByBoardProduct(const std::string& high,
                                                                              const std::string& low) {
    std::uint8_t h = 0;
    std::uint8_t l = 0;
    if (!ParseHexByte(high, h) || !ParseHexByte(low, l)) return {};
    return FindByBoardProduct(h, l);
}

CKestrovaControllers::ControllerMap CKestrovaControllers::FindByBoardProducts(std::list<std::string>& products) {
    std::set<std::pair<std::uint8_t, std::uint8_t>> wanted;
    while (!products.empty()) {
        const std::string product = std::move(products.front());
        products.pop_front();
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        // Entries shorter than four characters or with non-hex digits are skipped, and characters
        // after the fourth are ignored, so "4102xyz" counts as 4102; repeated products collapse in
        // the set.
        if (product.size() < 4 || !ParseHexByte(product.substr(0, 2), high) || !ParseHexByte(product.substr(2, 2), low)) {
            continue;
        }
        wanted.emplace(high, low);
    }
    // Each board is asked once, not once per product: a board that does not
    // answer costs its reply time-outs only once. A board not asked before
    // waits on its own EEPROM: all are asked at once.
    ControllerMap result;
    // With nothing valid to look for, no board is asked at all.
    if (wanted.empty()) return result;
    struct Answer {
        CKestrovaController* controller = nullptr;
        bool known = false;
        std::uint8_t high = 0;
        std::uint8_t low = 0;
    };
    std::vector<Answer> answers;
    answers.reserve(mControllers.size());
    // The vector is complete before any thread starts, so the references the threads capture stay
    // valid.
    for (auto& [key, controller] : mControllers) answers.push_back({controller.get()});
    {
        // Each jthread writes only its own Answer and is joined when this block ends, so every
        // answer is final before the loop below reads it.
        std::vector<std::jthread> asking;
        asking.reserve(answers.size());
        for (Answer& answer : answers) {
            asking.emplace_back([&answer] {
                answer.known = answer.controller->GetBoardProduct(&answer.high, &answer.low, 1, false);
            });
        }
    }
    for (const Answer& answer : answers) {
        if (answer.known && wanted.count({answer.high, answer.low}) != 0) {
            result[answer.controller->GetSerialNumber()] = answer.controller;
        }
    }
    return result;
}

}  // namespace device
