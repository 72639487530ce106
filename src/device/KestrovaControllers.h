#pragma once

#include "device/DeviceAccessLayer.h"
#include "device/KestrovaController.h"
#include "device/hid/HidBackend.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace device {

// The set of opened boards: one controller per board, keyed "%.04X-%s"
// (USB product id, serial number). Used from the GUI thread.
class CKestrovaControllers {
public:
    using ControllerMap = std::map<std::string, CKestrovaController*>;  // serial number → controller

    // The boards of `backend`: real and virtual ones for the program.
    explicit CKestrovaControllers(std::unique_ptr<hid::IHidBackend> backend);
    // Real boards through hidapi and virtual boards in the runtime folder.
    CKestrovaControllers();
    ~CKestrovaControllers();
    CKestrovaControllers(const CKestrovaControllers&) = delete;
    CKestrovaControllers& operator=(const CKestrovaControllers&) = delete;

    bool OpenAll();
    // What the last OpenAll could not use, as texts for the user: boards
    // beyond the table's 32, and boards whose serial number another board
    // already has (the first keeps it).
    const std::vector<std::string>& Notices() const { return mNotices; }
    void CloseAll();
    bool IsOpened() const { return mOpened; }

    // What Rescan changed, as controller keys.
    struct Changes {
        std::vector<std::string> gone;
        std::vector<std::string> added;
    };
    // Looks at the bus again while opened. Boards still there keep their
    // controllers, handles and running threads. Boards that went away are
    // closed in the layer, so every transfer on them fails, but their
    // controllers stay until DropGone: whoever still uses one stops first.
    // New boards get controllers. When no board is left everything is
    // closed and the set is no longer opened (as a failed OpenAll leaves it).
    Changes Rescan();
    // Shuts down and deletes the controllers of the boards Rescan found gone.
    void DropGone();

    // Boards whose EEPROM names the product (high, low).
    ControllerMap FindByBoardProduct(std::uint8_t high, std::uint8_t low);
    // The same with the bytes as two-character hex texts ("41", "02").
    ControllerMap FindByBoardProduct(const std::string& high, const std::string& low);
    // All boards of the four-character products in `products` ("4102"); the
    // list is consumed.
    ControllerMap FindByBoardProducts(std::list<std::string>& products);

    // Key → controller, and the key of the board with 0-based index.
    const std::map<std::string, std::unique_ptr<CKestrovaController>>& Controllers() const { return mControllers; }
    std::string KeyOf(int index) const;
    int Count() const { return static_cast<int>(mIndexKeys.size()); }
    DeviceAccessLayer& Layer() { return *mLayer; }

    // "%.04X-%s" of a USB product id and a serial number.
    static std::string MakeKey(std::uint16_t productId, const std::string& serial);

private:
    // A controller for the board `handle` of the layer, unless another board
    // has its serial number already (said in the notices); its key, or empty.
    std::string AddController(BoardHandle handle);
    // The notice for boards beyond the handle table, when there are any.
    void NoteUntakenBoards();
    // Index keys in handle-table order.
    void IndexKeys();
    static void ShutdownEach(std::map<std::string, std::unique_ptr<CKestrovaController>>& controllers);

    std::unique_ptr<hid::IHidBackend> mBackend;
    std::unique_ptr<DeviceAccessLayer> mLayer;
    bool mOpened = false;
    BoardHandle mFirstHandle = 0;
    std::map<std::string, std::unique_ptr<CKestrovaController>> mControllers;
    std::map<int, std::string> mIndexKeys;
    std::map<BoardHandle, std::string> mHandleKeys;  // the handle of each controller, and its key
    std::map<std::string, std::unique_ptr<CKestrovaController>> mGone;  // found gone by Rescan, until DropGone
    std::vector<std::string> mNotices;
};

}  // namespace device
