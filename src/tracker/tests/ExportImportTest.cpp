/*
 * Tests CPortExchange as it copies, pastes, exports and imports port configurations between tree
 * items, buffers and XML files. World builds the shared state the exchange works on: an item map
 * and a config tree kept in step by key, settings, a log file in a temporary directory, and
 * recording fakes for prompts, status posts, worker pausing and the variable store. AddBoard lays
 * out a module with its groups and ports, and Configure gives a port a name, description, flags
 * and actions. Each test then drives one exchange call and checks the records, the tree text, the
 * log, the status posts, the dialogs and the pause calls it left behind.
 */
#include "tracker/PortExchange.h"
#include "tracker/TreeKey.h"
#include "tracker/VariableStore.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/StatusSink.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

using tracker::ActionRecord;
using tracker::CPortExchange;
using tracker::ExchangeStatus;
using tracker::TreeHandle;
using tracker::TreeItemData;

// Answers every dialog from fields the test sets beforehand, and records what the exchange asked
// or showed, so the tests can check both.
class FakePrompts : public tracker::IPortExchangePrompts {
public:
    // Each text is kept in order and the answer is always Ok, so the tests can count exactly how
    // many warnings or errors were raised.
    Answer MessageBox(const std::string& text, Icon, Buttons) override {
        messages.push_back(text);
        return Answer::Ok;
    }
    // shownInfo is copied before editInfo runs, so it holds what the exchange filled in, while
    // editInfo's changes reach the export itself; returning saveExport false makes ExportPort end
    // Cancelled.
    bool ExportInformation(tracker::ExportInfo& info) override {
        shownInfo = info;
        if (editInfo) editInfo(info);
        return saveExport;
    }
    // With describe false the module export stops here and ends Cancelled; the description handed
    // back is what the exported file's Description() later returns.
    bool ExportDescription(const std::string& moduleName, std::string& description) override {
        describedModule = moduleName;
        description = moduleDescription;
        return describe;
    }
    // An empty openFile is how a test says no file was chosen; ImportPort then ends Cancelled
    // without reading anything.
    std::optional<std::filesystem::path> AskOpenFile(const std::string& filter, const std::filesystem::path&) override {
        openFilter = filter;
        return openFile;
    }
    // Only the suggested name is kept; an empty saveFile makes ExportModule end Cancelled after
    // the description dialog.
    std::optional<std::filesystem::path> AskSaveFile(const std::string&, const std::filesystem::path&,
                                                     const std::string& suggestedName) override {
        suggestedSaveName = suggestedName;
        return saveFile;
    }

    std::vector<std::string> messages;
    tracker::ExportInfo shownInfo;
    // Left unset, the export information goes back exactly as the exchange filled it in.
    std::function<void(tracker::ExportInfo&)> editInfo;
    bool saveExport = true;
    std::string describedModule;
    std::string moduleDescription = "Exported for the tests";
    bool describe = true;
    std::string openFilter;
    std::optional<std::filesystem::path> openFile;
    std::string suggestedSaveName;
    std::optional<std::filesystem::path> saveFile;
};

// Keeps the kind and text of every text post in order, so a test can check the last one; posts by
// id are accepted and dropped.
class RecordingStatus : public common::IStatusSink {
public:
    bool PostStatusText(int kind, const std::string& text) override {
        posts.emplace_back(kind, text);
        return true;
    }
    bool PostStatusId(int, int) override { return true; }
    std::vector<std::pair<int, std::string>> posts;
};

// Records each pause change in order; onChange lets a test look at the records at the exact moment
// the worker is paused or resumed.
class RecordingPause : public tracker::IPortExchangePause {
public:
    void SetPaused(bool paused) override {
        calls.push_back(paused);
        if (onChange) onChange(paused);
    }
    std::vector<bool> calls;
    std::function<void(bool)> onChange;
};

// One board as binding lays it out: module, a switch group of type 8 with
// three ports and a lamp group of type 4 with two.
struct Board {
    std::string serial;
    TreeHandle module = 0;
    std::vector<TreeHandle> ports;  // tree order
    // Holds the config keys in the same order as ports, so keys[i] and ports[i] name the same
    // port: 0 to 2 are the switches, 3 and 4 the lamps.
    std::vector<std::string> keys;
};

// Everything the exchange works on, as the frame owns it.
struct World {
    // The log goes to a file in the temporary directory so Log() can read it back; aircraft and
    // downloadlocation feed the export dialog's aircraft, location and file name.
    World() {
        log.SetFileName(dir / "Kestrova.log");
        log.Enable(true);
        settings.SetString("aircraft", "B737", "");
        settings.SetString("downloadlocation", dir.Path().string(), "");
    }

    // Builds the module node and record, then for each group a group node and record, then its
    // port nodes and records, each keyed by MakeTreeKey from the serial, the key class for the
    // group's port type and the group's or port's own number.
    Board AddBoard(const std::string& serial, const std::string& name) {
        Board board;
        board.serial = serial;
        const std::string moduleKey = tracker::MakeTreeKey(serial, 3, 0, 0);
        // Modules are placed sorted, while groups and ports go in Last, so the tree order of a
        // board's ports matches the order of board.ports; module export writes its items in that
        // order.
        board.module = tree.InsertItem(0, name, "", tracker::TreeImage::Module, tracker::CConfigTree::Position::Sorted,
                                       moduleKey);
        TreeItemData module;
        module.hTreeItem = board.module;
        module.strItemDisplayName = name;
        module.szModuleSerialNumber = serial;
        module.szConfigKey = moduleKey;
        module.nType = 13;
        module.enumTreeItemType = tracker::kItemModule;
        // Each record goes into the map under the same key its tree node carries; the exchange
        // reaches records from tree handles through that shared key.
        items.Put(moduleKey, module);

        struct Group {
            const char* name;
            int type;
            int configKey;
            std::vector<std::pair<const char*, int>> ports;
        };
        const Group groups[] = {
            {"Switches", 8, 9001, {{"Switch 1", 101}, {"Switch 2", 102}, {"Switch 3", 103}}},
            {"Lamps", 4, 9002, {{"Lamp 1", 201}, {"Lamp 2", 202}}},
        };
        for (const auto& group : groups) {
            // Ports and their group share the key class derived from the group's port type, so a
            // port key differs from its group's key only in the number.
            const int keyClass = tracker::KeyClassForPortType(group.type);
            const std::string groupKey = tracker::MakeTreeKey(serial, keyClass, group.configKey, 0);
            TreeHandle groupNode = tree.InsertItem(board.module, group.name, "", tracker::TreeImage::PortGroup,
                                                   tracker::CConfigTree::Position::Last, groupKey);
            TreeItemData groupData;
            groupData.hTreeItem = groupNode;
            groupData.strItemDisplayName = group.name;
            groupData.szModuleSerialNumber = serial;
            groupData.szConfigKey = groupKey;
            groupData.nType = group.type;
            groupData.enumTreeItemType = tracker::kItemPortGroup;
            items.Put(groupKey, groupData);
            for (const auto& [portName, configKey] : group.ports) {
                const std::string key = tracker::MakeTreeKey(serial, keyClass, configKey, 0);
                TreeHandle node = tree.InsertItem(groupNode, portName, "", tracker::TreeImage::InputPort,
                                                  tracker::CConfigTree::Position::Last, key);
                TreeItemData port;
                port.hTreeItem = node;
                port.hParentItem = groupNode;
                port.strItemDisplayName = portName;
                port.szModuleSerialNumber = serial;
                port.szConfigKey = key;
                port.nType = group.type;
                port.enumTreeItemType = tracker::kItemPort;
                items.Put(key, port);
                // ports and keys are filled together here, which keeps the two vectors
                // index-aligned.
                board.ports.push_back(node);
                board.keys.push_back(key);
            }
        }
        return board;
    }

    // Gives a port a configuration, as if it had been bound from a file.
    void Configure(const std::string& key, const std::string& name, const std::string& description,
                   std::uint32_t flags, std::vector<ActionRecord> actions, std::optional<int> blank = std::nullopt) {
        // Changes the record in place, then mirrors the name into the tree and rebuilds the port's
        // action child nodes, so ChildTexts shows one child per action; blank is set only when one
        // is given.
        items.Update(key, [&](TreeItemData& port) {
            port.strItemDisplayName = name;
            port.strDescription = description;
            port.dwFlags = flags;
            port.actions = std::move(actions);
            if (blank) port.portProperties[tracker::kPropBlankValue] = *blank;
        });
        TreeHandle node = tree.FindByKey(key);
        tree.SetText(node, name);
        tracker::RebuildActionItems(tree, node, *items.Find(key), nullptr);
    }

    // For a port node these are the action items that RebuildActionItems created, one per action.
    std::vector<std::string> ChildTexts(TreeHandle node) const {
        std::vector<std::string> texts;
        for (TreeHandle child : tree.Children(node)) texts.push_back(tree.Get(child)->text);
        return texts;
    }

    // Reads the whole log file each time, so a find on it sees every line written so far.
    std::string Log() const { return testsupport::ReadFile(dir / "Kestrova.log"); }

    testsupport::TempDir dir;
    tracker::CItemMap items;
    tracker::CConfigTree tree;
    common::CSettings settings;
    common::CLog log;
    RecordingStatus status;
    FakePrompts prompts;
    RecordingPause pause;
    tracker::CVariableStore variables;
    // Members are built in declaration order, so every member the exchange takes a reference or
    // pointer to is already built here; declaring exchange earlier would hand it unbuilt objects.
    CPortExchange exchange {items, tree, settings, log, status, prompts, &pause, &variables};
};

// Every field except the offset and direction is fixed, so two offset actions compare equal
// exactly when their offset and direction match.
ActionRecord OffsetAction(int offset, int direction = tracker::kDirectionDown) {
    ActionRecord action;
    action.nType = tracker::kActionFsuipcInput;
    action.nDirection = direction;
    action.nOffset = offset;
    action.strOffsetOperation = "setvalue";
    action.nOffsetType = 2;
    action.nData = 1;
    return action;
}

// Names the action itself, so its tree child shows that name rather than a generated one.
ActionRecord VariableAction(const std::string& name, const std::string& variable) {
    ActionRecord action;
    action.strDisplayName = name;
    action.nType = tracker::kActionVariableInput;
    action.nDirection = tracker::kDirectionUp;
    action.strVariable = variable;
    action.strVariableOperation = "toggle";
    return action;
}

TEST(PortExchange, CopyThenPasteKeepingTheNameCarriesEverythingElse) {
    World world;
    Board board = world.AddBoard("0A1B2C3D", "Overhead");
    // The variable action brings a variable name the paste must register with the variable store.
    const std::vector<ActionRecord> actions = {OffsetAction(0x0BE8), VariableAction("Gear toggle", "Gear")};
    world.Configure(board.keys[0], "Gear lever", "Raise\nthe gear", tracker::kFlagVirtualToggle, actions);
    // The target starts with two different actions and its own name and description, so the test
    // can show the paste replaced all of them.
    world.Configure(board.keys[1], "Spare", "old text", 0, {OffsetAction(0x1000), OffsetAction(0x2000)});
    auto sourceBefore = world.items.Find(board.keys[0]);

    tracker::CPortExchangeBuffer buffer;
    ASSERT_EQ(world.exchange.CopyPort(board.ports[0], buffer).status, ExchangeStatus::Done);
    ASSERT_FALSE(buffer.Empty());
    // Passing false keeps the target's own name, while the description, flags and actions all come
    // from the buffer.
    ASSERT_EQ(world.exchange.PastePort(board.ports[1], false, buffer).status, ExchangeStatus::Done);

    auto target = world.items.Find(board.keys[1]);
    EXPECT_EQ(target->strItemDisplayName, "Spare");
    EXPECT_EQ(world.tree.Get(board.ports[1])->text, "Spare");
    EXPECT_EQ(target->strDescription, "Raise\nthe gear");
    EXPECT_EQ(target->dwFlags, tracker::kFlagVirtualToggle);
    EXPECT_EQ(target->actions, actions);
    EXPECT_TRUE(target->bModified);
    // The target keeps its own key, so the record still matches its tree node.
    EXPECT_EQ(target->szConfigKey, board.keys[1]);
    // The old action items are gone; the new ones read as binding shows them.
    EXPECT_EQ(world.ChildTexts(board.ports[1]),
              (std::vector<std::string> {"Action 1 - FSUIPC - Down / On", "Gear toggle"}));
    // Pasting registered the variable named in the pasted action.
    const auto& names = world.variables.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Gear"), names.end());
    // The source is untouched.
    EXPECT_EQ(world.items.Find(board.keys[0]), sourceBefore);

    // Overwriting takes the name too, in the record and in the tree.
    ASSERT_EQ(world.exchange.PastePort(board.ports[2], true, buffer).status, ExchangeStatus::Done);
    EXPECT_EQ(world.items.Find(board.keys[2])->strItemDisplayName, "Gear lever");
    EXPECT_EQ(world.tree.Get(board.ports[2])->text, "Gear lever");
    // Each paste logs its overwrite setting, so both lines must appear after the two pastes.
    EXPECT_NE(world.Log().find("Importing port - overwrite off"), std::string::npos);
    EXPECT_NE(world.Log().find("Importing port - overwrite on"), std::string::npos);
}

TEST(PortExchange, PasteWithAnEmptyBufferAndCommandsOnOtherItemsDoNothing) {
    World world;
    Board board = world.AddBoard("0A1B2C3D", "Overhead");
    world.Configure(board.keys[0], "Gear lever", "text", 0, {OffsetAction(0x0BE8)});
    auto before = world.items.Find(board.keys[0]);

    tracker::CPortExchangeBuffer empty;
    // An empty buffer leaves the record and its single action child as they were and writes
    // nothing to the log.
    EXPECT_EQ(world.exchange.PastePort(board.ports[0], true, empty).status, ExchangeStatus::NotApplicable);
    EXPECT_EQ(world.items.Find(board.keys[0]), before);
    EXPECT_EQ(world.ChildTexts(board.ports[0]).size(), 1u);
    EXPECT_EQ(world.Log().find("Importing port"), std::string::npos);

    // A copy from something that is not a port keeps what the buffer held.
    tracker::CPortExchangeBuffer buffer;
    // Whatever text the buffer holds must survive a copy that does not apply.
    buffer.Set("held");
    const TreeHandle group = world.tree.Children(board.module)[0];
    EXPECT_EQ(world.exchange.CopyPort(group, buffer).status, ExchangeStatus::NotApplicable);
    EXPECT_EQ(buffer.Text(), "held");
    EXPECT_EQ(world.exchange.ExportPort(board.module, nullptr).status, ExchangeStatus::NotApplicable);
    EXPECT_EQ(world.exchange.ExportModule(board.ports[0]).status, ExchangeStatus::NotApplicable);
    EXPECT_EQ(world.exchange.ImportModule(group).status, ExchangeStatus::NotApplicable);
    // Handle 999 names no tree node, so the import finds no port and does nothing.
    EXPECT_EQ(world.exchange.ImportPort(999, true, &buffer).status, ExchangeStatus::NotApplicable);
    // None of the calls that did not apply paused the worker or showed a dialog.
    EXPECT_TRUE(world.pause.calls.empty());
    EXPECT_TRUE(world.prompts.messages.empty());
}

TEST(PortExchange, ModuleExportRestoresEveryPortOnAnotherBoardByKey) {
    // Serials of every length a board may report, the short ones included.
    const std::pair<const char*, const char*> boards[] = {
        {"0A1B2C3D", "99887766"},
        {"AB12", "CD34EF"},
        {"0A1B2C3D", "XY"},
    };
    // Each pair gets a fresh World, so the files, pause calls and status posts of one pair cannot
    // reach the next.
    for (const auto& [fromSerial, toSerial] : boards) {
        SCOPED_TRACE(std::string(fromSerial) + " -> " + toSerial);
        World world;
        Board from = world.AddBoard(fromSerial, "Overhead A");
        Board to = world.AddBoard(toSerial, "Overhead B");
        for (std::size_t i = 0; i < from.keys.size(); ++i) {
            std::vector<ActionRecord> actions;
            // Port i gets i + 1 actions; for i = 2 the offsets are 0x300, 0x301 and 0x302, which
            // is why the target port later shows i + 1 children.
            for (std::size_t n = 0; n <= i; ++n) actions.push_back(OffsetAction(static_cast<int>(0x100 * (i + 1) + n)));
            // Flags and blank value differ per port, with port 0 getting flags 0 and blank 0.
            world.Configure(from.keys[i], "Port " + std::to_string(i), "About\nport " + std::to_string(i),
                            static_cast<std::uint32_t>(i), actions, static_cast<int>(i) * 10);
        }
        world.prompts.saveFile = world.dir / "overhead.xml";
        const auto exported = world.exchange.ExportModule(from.module);
        ASSERT_EQ(exported.status, ExchangeStatus::Done);
        // Five items are the board's five ports; the module and its two groups are not counted.
        EXPECT_EQ(exported.items, 5);
        EXPECT_EQ(world.prompts.describedModule, "Overhead A");
        ASSERT_FALSE(world.status.posts.empty());
        EXPECT_EQ(world.status.posts.back().second, "Exported 5 items from Overhead A");

        auto file = tracker::CExportFile::ReadFile(world.dir / "overhead.xml");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Description(), "Exported for the tests");
        std::vector<std::string> keys;
        for (const auto& item : file->Items({})) keys.push_back(item.key);
        // Keys come back in the order the ports were written, which is tree order.
        EXPECT_EQ(keys, from.keys);  // tree order

        // The worker is paused around the whole import, not around part of it.
        world.pause.onChange = [&](bool paused) {
            const auto port = world.items.Find(to.keys[4]);
            EXPECT_EQ(port->strItemDisplayName, paused ? "Lamp 2" : "Port 4");
        };
        world.prompts.openFile = world.dir / "overhead.xml";
        const auto imported = world.exchange.ImportModule(to.module);
        ASSERT_EQ(imported.status, ExchangeStatus::Done);
        EXPECT_EQ(imported.items, 5);
        EXPECT_EQ(imported.skipped, 0);
        // One import pauses once and resumes once.
        EXPECT_EQ(world.pause.calls, (std::vector<bool> {true, false}));

        for (std::size_t i = 0; i < from.keys.size(); ++i) {
            auto source = world.items.Find(from.keys[i]);
            auto target = world.items.Find(to.keys[i]);
            EXPECT_EQ(target->strItemDisplayName, source->strItemDisplayName);
            EXPECT_EQ(world.tree.Get(to.ports[i])->text, source->strItemDisplayName);
            EXPECT_EQ(target->strDescription, source->strDescription);
            EXPECT_EQ(target->dwFlags, source->dwFlags);
            EXPECT_EQ(target->actions, source->actions);
            // The test expects a blank value to come across only for ports with non-zero flags;
            // port 0 has flags 0, so its target reports -1.
            EXPECT_EQ(target->Property(tracker::kPropBlankValue), source->dwFlags ? source->Property(tracker::kPropBlankValue) : -1);
            // Each imported record takes the serial of the module it was imported onto, not the
            // serial in the file.
            EXPECT_EQ(target->szModuleSerialNumber, toSerial);
            EXPECT_TRUE(target->bModified);
            EXPECT_EQ(world.ChildTexts(to.ports[i]).size(), i + 1);
            // Exporting leaves the source records unmarked.
            EXPECT_FALSE(source->bModified);
        }
    }
}

// Wraps item XML in the export element and root elements that ReadFile expects around the items
// list.
std::string ExportBody(const std::string& items) {
    return "<veltranelimited><kestrova><export version=\"1.0\" date=\"d\"><items>" + items +
           "</items></export></kestrova></veltranelimited>";
}

// Adds the XML declaration in front, as an exported file would have it.
std::string ExportText(const std::string& items) { return "<?xml version=\"1.0\"?>" + ExportBody(items); }

// Binary mode writes the bytes exactly as given, embedded zero bytes included.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TEST(PortExchange, ModuleImportSkipsAndCountsItemsThatNameNoPortOfTheModule) {
    World world;
    Board board = world.AddBoard("99887766", "Overhead");
    Board other = world.AddBoard("11223344", "Pedestal");
    auto otherBefore = world.items.Find(other.keys[0]);
    // Five items name no port of this board in one way or another; only the last names a port
    // number this board has.
    WriteText(world.dir / "mixed.xml",
              ExportText("<item key=\"0A1B2C3D01099900\" displayname=\"not on this board\"/>"
                         "<item key=\"0A1B\" displayname=\"too short\"/>"
                         "<item key=\"0A1B2C3D01900100\" displayname=\"a group\"/>"
                         "<item key=\"0A1B2C3D03000000\" displayname=\"the module\"/>"
                         "<item displayname=\"no key\"/>"
                         "<item key=\"0A1B2C3D01010200\" displayname=\"Taxi light\"/>"));
    world.prompts.openFile = world.dir / "mixed.xml";
    const auto result = world.exchange.ImportModule(board.module);
    // The file as a whole is readable, so a file with skipped items still ends Done.
    ASSERT_EQ(result.status, ExchangeStatus::Done);
    EXPECT_EQ(result.items, 1);
    EXPECT_EQ(result.skipped, 4);
    EXPECT_NE(world.Log().find("Skipped 4 imported items that name no port of module 99887766"), std::string::npos);
    // The key in the file carries another serial, yet it lands on this board's second port, so
    // only the part after the serial picks the port.
    EXPECT_EQ(world.items.Find(board.keys[1])->strItemDisplayName, "Taxi light");
    // The group and module records keep their names even though the file holds items keyed like
    // them.
    EXPECT_EQ(world.items.Find(tracker::MakeTreeKey("99887766", 1, 9001, 0))->strItemDisplayName, "Switches");
    EXPECT_EQ(world.items.Find(tracker::MakeTreeKey("99887766", 3, 0, 0))->strItemDisplayName, "Overhead");
    // A second module on the same tree is left untouched.
    EXPECT_EQ(world.items.Find(other.keys[0]), otherBefore);
}

TEST(PortExchange, ModuleImportNeverReachesAnotherModuleThroughAnOddKey) {
    World world;
    Board board = world.AddBoard("AB12", "Short serial");
    Board other = world.AddBoard("AB120101", "Longer serial");
    auto before = world.items.Find(other.keys[0]);
    // "AB12" followed by what is left of this key is the other module's first port key.
    ASSERT_EQ("AB12" + std::string("010101010100"), other.keys[0]);
    WriteText(world.dir / "odd.xml", ExportText("<item key=\"XXXXXXXX010101010100\" displayname=\"hijack\"/>"));
    world.prompts.openFile = world.dir / "odd.xml";
    // The import must count that item as skipped instead of changing the other module.
    const auto result = world.exchange.ImportModule(board.module);
    EXPECT_EQ(result.items, 0);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(world.items.Find(other.keys[0]), before);
}

TEST(PortExchange, ImportingAFileWithTwoItemsOntoOnePortTakesTheFirst) {
    World world;
    Board board = world.AddBoard("0A1B2C3D", "Overhead");
    WriteText(world.dir / "two.xml",
              ExportText("<item displayname=\"First\" flags=\"16\" blankvalue=\"0\"><description>one</description>"
                         "<actions><action type=\"7\" direction=\"1\"><data offset=\"3000\" opp=\"inc\"/></action>"
                         "</actions></item>"
                         "<item displayname=\"Second\" flags=\"2\"><description>two</description></item>"));
    world.prompts.openFile = world.dir / "two.xml";
    // Passing null for the buffer makes the import ask for a file; true lets the item's name
    // replace the port's.
    ASSERT_EQ(world.exchange.ImportPort(board.ports[3], true, nullptr).status, ExchangeStatus::Done);
    EXPECT_EQ(world.prompts.openFilter, "XML File (*.xml)|*.xml|All Files (*.*)|*.*||");
    auto port = world.items.Find(board.keys[3]);
    EXPECT_EQ(port->strItemDisplayName, "First");
    EXPECT_EQ(port->strDescription, "one");
    EXPECT_EQ(port->dwFlags, 16u);
    EXPECT_EQ(port->Property(tracker::kPropBlankValue), 0);
    ASSERT_EQ(port->actions.size(), 1u);
    EXPECT_EQ(port->actions[0].nOffset, 3000);
    for (std::size_t i = 0; i < board.keys.size(); ++i) {
        // Only the port imported onto is marked modified.
        EXPECT_EQ(world.items.Find(board.keys[i])->bModified, i == 3) << i;
    }

    // No file chosen: nothing is read and nothing changes.
    world.prompts.openFile.reset();
    // With no file chosen the call ends Cancelled and the next port keeps its name.
    EXPECT_EQ(world.exchange.ImportPort(board.ports[4], true, nullptr).status, ExchangeStatus::Cancelled);
    EXPECT_EQ(world.items.Find(board.keys[4])->strItemDisplayName, "Lamp 2");
}

TEST(PortExchange, UnreadableImportsChangeNothingAndAreLogged) {
    // Each case holds the file text and the log text expected from the port import and from the
    // module import.
    struct Case {
        const char* name;
        std::string text;
        const char* portLog;
        const char* moduleLog;
    };
    const std::vector<Case> cases = {
        {"garbage", std::string("\x7f" "ELF\0\0\1garbage", 11), "reading port data, line", "reading module, line"},
        {"cut short", ExportText("<item key=\"0A1B2C3D0101").substr(0, 90), "reading port data, line",
         "reading module, line"},
        {"document type",
         "<!DOCTYPE veltranelimited [<!ENTITY x \"y\">]>" + ExportBody("<item displayname=\"&x;\"/>"),
         "Error reading port xml data.", "Error reading xml data."},
        {"configuration file", "<veltranelimited><kestrova><config/></kestrova></veltranelimited>",
         "Error reading port xml data.", "Error reading xml data."},
        {"huge", ExportText(std::string(tracker::CExportFile::kMaxBytes, ' ')), "Error reading port xml data.",
         "Error reading xml data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        Board board = world.AddBoard("0A1B2C3D", "Overhead");
        world.Configure(board.keys[0], "Gear lever", "text", 8, {OffsetAction(0x0BE8)});
        const auto before = world.items.Items();
        const std::size_t nodes = world.tree.Count();
        WriteText(world.dir / "bad.xml", c.text);
        world.prompts.openFile = world.dir / "bad.xml";

        // The same text is tried three ways: as a port file, as pasted buffer text and as a module
        // file.
        const auto port = world.exchange.ImportPort(board.ports[0], true, nullptr);
        EXPECT_EQ(port.status, ExchangeStatus::Failed);
        // A failed import carries an error text.
        EXPECT_FALSE(port.error.empty());
        tracker::CPortExchangeBuffer buffer;
        buffer.Set(c.text);
        EXPECT_EQ(world.exchange.PastePort(board.ports[0], true, buffer).status, ExchangeStatus::Failed);
        EXPECT_EQ(world.exchange.ImportModule(board.module).status, ExchangeStatus::Failed);

        // The map holds the same records as before, so no failed path replaced even one of them.
        EXPECT_EQ(world.items.Items(), before);  // the very same records
        EXPECT_EQ(world.tree.Count(), nodes);
        // Only the module import paused the worker, and it resumed even though the read failed.
        EXPECT_EQ(world.pause.calls, (std::vector<bool> {true, false}));
        const std::string log = world.Log();
        EXPECT_NE(log.find(c.portLog), std::string::npos) << log;
        EXPECT_NE(log.find(c.moduleLog), std::string::npos) << log;
    }

    // An export without items gives a port nothing to take.
    World world;
    Board board = world.AddBoard("0A1B2C3D", "Overhead");
    tracker::CPortExchangeBuffer buffer;
    buffer.Set(ExportText(""));
    auto before = world.items.Find(board.keys[0]);
    // A readable export with no item fails the paste and leaves the port as it was.
    EXPECT_EQ(world.exchange.PastePort(board.ports[0], true, buffer).status, ExchangeStatus::Failed);
    EXPECT_EQ(world.items.Find(board.keys[0]), before);
}

TEST(PortExchange, PortExportToAFileGoesThroughTheInformationDialog) {
    World world;
    Board board = world.AddBoard("0A1B2C3D", "Overhead");
    // Port 3 is a lamp, so the export is an output export.
    world.Configure(board.keys[3], "Gear light", "Green\nwhen down", 0, {OffsetAction(0x0BEC, 2)});
    world.prompts.editInfo = [](tracker::ExportInfo& info) { info.description = "From the dialog"; };

    ASSERT_EQ(world.exchange.ExportPort(board.ports[3], nullptr).status, ExchangeStatus::Done);
    const auto& info = world.prompts.shownInfo;
    EXPECT_EQ(info.caption, "Export Information (Output)");
    EXPECT_EQ(info.aircraft, "B737");
    // The letter for an output export is O, and it sits between the aircraft and the function name
    // in the suggested file name.
    EXPECT_EQ(info.directionLetter, 'O');
    EXPECT_EQ(info.function, "Gear light");
    EXPECT_EQ(info.description, "Green\nwhen down");
    EXPECT_EQ(info.location, world.dir.Path().string());
    EXPECT_EQ(info.fileName, "B737-O-Gear light.xml");
    EXPECT_TRUE(world.prompts.messages.empty());

    const auto path = world.dir / "B737-O-Gear light.xml";
    auto file = tracker::CExportFile::ReadFile(path);
    ASSERT_TRUE(file);
    auto item = file->FirstItem({});
    ASSERT_TRUE(item);
    // The file holds the description as edited in the dialog, and its item key is the port's
    // config key.
    EXPECT_EQ(item->description, "From the dialog");
    EXPECT_EQ(item->key, board.keys[3]);
    EXPECT_EQ(world.items.Find(board.keys[3])->strDescription, "Green\nwhen down");  // the export took a copy
    ASSERT_FALSE(world.status.posts.empty());
    // A successful port export posts status kind 2 with the full saved path.
    EXPECT_EQ(world.status.posts.back(), std::make_pair(2, "Exported " + path.string()));
    EXPECT_NE(world.Log().find("Exporting a port"), std::string::npos);
}

TEST(PortExchange, PortExportCancelsWarnsAndReportsFailedSaves) {
    World world;
    Board board = world.AddBoard("0A1B2C3D", "Overhead");
    // An aircraft of "not configured" makes the exchange warn before the dialog, which it still
    // shows.
    world.settings.SetString("aircraft", "not configured", "");
    world.prompts.saveExport = false;
    EXPECT_EQ(world.exchange.ExportPort(board.ports[0], nullptr).status, ExchangeStatus::Cancelled);
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_EQ(world.prompts.messages[0], CPortExchange::kAircraftUndefinedMessage);
    // Port 0 is a switch, so the dialog is captioned as an input export.
    EXPECT_EQ(world.prompts.shownInfo.caption, "Export Information (Input)");
    // Cancelling the dialog writes no file and logs no export.
    EXPECT_FALSE(std::filesystem::exists(world.dir / "not configured-I-Switch 1.xml"));
    EXPECT_EQ(world.Log().find("Exporting a port"), std::string::npos);

    world.prompts.saveExport = true;
    world.prompts.messages.clear();
    world.settings.SetString("aircraft", "B737", "");
    // The location the dialog hands back is a folder that does not exist, so saving must fail.
    world.prompts.editInfo = [&](tracker::ExportInfo& info) { info.location = (world.dir / "no" / "such").string(); };
    const auto result = world.exchange.ExportPort(board.ports[0], nullptr);
    EXPECT_EQ(result.status, ExchangeStatus::Failed);
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    // The error message starts with this fixed text; what follows the error number is not checked.
    EXPECT_EQ(world.prompts.messages[0].rfind("Unable to save the XML configuration file.\nError -1: ", 0), 0u);
    ASSERT_FALSE(world.status.posts.empty());
    EXPECT_EQ(world.status.posts.back().first, common::kStatusError);
    EXPECT_EQ(world.status.posts.back().second,
              "Failed to export " + (world.dir / "no" / "such" / "B737-I-Switch 1.xml").string());

    // A module export ends at either of its dialogs.
    world.prompts.describe = false;
    // A module export needs both the description dialog and a save file; lacking either, it ends
    // Cancelled.
    EXPECT_EQ(world.exchange.ExportModule(board.module).status, ExchangeStatus::Cancelled);
    world.prompts.describe = true;
    EXPECT_EQ(world.exchange.ExportModule(board.module).status, ExchangeStatus::Cancelled);  // no file chosen
    // The suggested save name is the module's display name with .xml added.
    EXPECT_EQ(world.prompts.suggestedSaveName, "Overhead.xml");
}

TEST(PortExchange, OldResendActionsAreUpgradedOnImportAndToldOnce) {
    World world;
    Board board = world.AddBoard("0A1B2C3D", "Overhead");
    // Both items carry the same action, in the form that the import upgrades.
    const std::string resend =
        "<actions><action type=\"8\" direction=\"1\"><data variable=\"System - Resend Switch States\" "
        "opp=\"toggle\" value=\"0\"/></action></actions>";
    WriteText(world.dir / "old.xml", ExportText("<item key=\"0A1B2C3D01010100\">" + resend + "</item>" +
                                                "<item key=\"0A1B2C3D01010200\">" + resend + "</item>"));
    world.prompts.openFile = world.dir / "old.xml";
    // Both keyed items land on this board's first two ports.
    ASSERT_EQ(world.exchange.ImportModule(board.module).items, 2);
    for (int i = 0; i < 2; ++i) {
        auto port = world.items.Find(board.keys[i]);
        ASSERT_EQ(port->actions.size(), 1u);
        // The toggle operation and value 0 come back as set and 1.
        EXPECT_EQ(port->actions[0].strVariableOperation, "set");
        EXPECT_EQ(port->actions[0].strValue, "1");
        EXPECT_TRUE(port->bModified);
        // No name in the item: the port keeps its own.
        EXPECT_EQ(port->strItemDisplayName, "Switch " + std::to_string(i + 1));
    }
    // Two upgraded items still raise the upgrade message only once.
    EXPECT_EQ(world.prompts.messages, (std::vector<std::string> {tracker::kResendUpgradeMessage}));
}

}  // namespace
