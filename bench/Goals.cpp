// The goals of the XML documents, each measured beside its baseline in one run and printed as
// a table: ours, the baseline, their ratio, the goal and whether it is met. Times are medians
// of rounds that alternate the two sides; peaks of memory are measured in a child process per
// case and side, from what is resident once the input text is in memory.
#include "Goals.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchDocuments.h"
#include "LibXmlBaseline.h"
#include "OleString.h"
#include "ProcessMemory.h"

namespace {

// Every failed check throws; RunGoals and RunMemoryCase catch it, print what failed and return 1.
void Require(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// Sorts its own copy and returns the middle element, the upper of the two middle ones for an even
// count: 2, 9, 4, 7 sorts to 2, 4, 7, 9 and gives 7. It needs at least one value, and each round
// count passed to PairedMedians here is five or more.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Milliseconds(const std::function<void()>& run)
{
    // steady_clock never steps back when the system time is set, so a span cannot come out
    // negative.
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Timings {
    double ours;
    double baseline;
};

// Reads and writes more memory than the machine's caches hold, so that the next run starts as
// one load in a working program does, not warmed by the run before it.
void EvictCaches()
{
    // Static, so it is allocated and zeroed once, on the first call, and later calls only walk it.
    // One byte in every 64 is read and written, 1,048,576 per call over 64 MiB, so each 64-byte
    // block is loaded and dirtied.
    static std::vector<char> elsewhere(64u * 1024 * 1024);
    for (size_t at = 0; at < elsewhere.size(); at += 64)
        elsewhere[at] = static_cast<char>(elsewhere[at] + 1);
}

// A timed run, from cold caches, with the allocator's deferred work on what it freed, which
// would otherwise fall on whatever runs next.
double SettledMilliseconds(const std::function<void()>& run)
{
    EvictCaches();
    // SettleHeap runs inside the timed span, so the allocator's deferred work on what run freed is
    // charged to run itself.
    return Milliseconds([&] {
        run();
        SettleHeap();
    });
}

// Rounds alternate the sides, so that both meet the machine as it is; each side's median.
// afterEach runs untimed after every round of either side: it releases what a load made, and
// the heap is settled again before the next run.
Timings PairedMedians(int rounds, const std::function<void()>& ours, const std::function<void()>& baseline,
                      const std::function<void()>& afterEach = [] {})
{
    std::vector<double> oursTimes, baselineTimes;
    for (int round = 0; round < rounds; ++round) {
        // Ours always goes first in a round; afterEach and SettleHeap stand outside both timed
        // spans.
        oursTimes.push_back(SettledMilliseconds(ours));
        // Releasing here, untimed, keeps the cost of freeing a loaded object out of the next timed
        // run; SettleHeap then does the allocator's work on that free before the other side
        // starts.
        afterEach();
        SettleHeap();
        baselineTimes.push_back(SettledMilliseconds(baseline));
        afterEach();
        SettleHeap();
    }
    return {Median(oursTimes), Median(baselineTimes)};
}

std::string Utf8(const CComBSTR& text)
{
    // Length counts UTF-16 code units, not characters.
    const int wide = static_cast<int>(text.Length());
    // An empty text returns before either conversion call.
    if (wide == 0)
        return {};
    // The first call, with no buffer, returns the number of UTF-8 bytes needed; the second fills a
    // string of exactly that size.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.m_str, wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.m_str, wide, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

CComBSTR Wide(const std::string& utf8)
{
    // The same two passes the other way: the count of UTF-16 units, then the conversion into a
    // BSTR allocated at that length.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    CComBSTR text(static_cast<UINT>(size), nullptr);
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.m_str, size);
    return text;
}

CComBSTR Saved(ILumoItemBase* object)
{
    CComBSTR text;
    // A failed HRESULT from SaveXML becomes an exception instead of an empty text.
    Require(SUCCEEDED(object->SaveXML(&text)), "SaveXML failed");
    return text;
}

template <class Interface>
CComPtr<Interface> Loaded(const OLECHAR* progId, const CComBSTR& text)
{
    CComPtr<Interface> object = CreateByProgId<Interface>(progId);
    // An object that cannot be created from the ProgID fails the same check as a failed LoadXML.
    Require(object && SUCCEEDED(object->LoadXML(text)), "LoadXML failed");
    return object;
}

constexpr OLECHAR kItemProgId[] = OLESTR("LumoItems.LumoItem");
constexpr OLECHAR kEnumProgId[] = OLESTR("LumoItems.LumoEnum");

// One line of the table.
struct Row {
    std::string goal;
    std::string unit;
    // ours divided by baseline is the row's ratio; both are in unit.
    double ours;
    double baseline;
    std::string baselineName;
    // 0: a row for reference, with no goal of its own.
    double limit;
};

class CGoalTable {
public:
    // Prints a line as each measurement finishes and flushes at once, so progress shows while the
    // run takes minutes; the table waits for Print.
    void Add(Row row)
    {
        std::printf("  measured: %s\n", row.goal.c_str());
        std::fflush(stdout);
        m_rows.push_back(std::move(row));
    }

    // Prints the table; whether every goal is met.
    bool Print() const
    {
        bool allMet = true;
        std::printf("\n| goal | ours | baseline | ratio | at most | met |\n|---|---:|---:|---:|---:|---|\n");
        for (const Row& row : m_rows) {
            // A ratio above limit misses the goal: 3.0 ms against 1.4 ms is 2.14, over a limit of
            // 2.0.
            const double ratio = row.ours / row.baseline;
            const bool reference = row.limit == 0;
            const bool met = reference || ratio <= row.limit;
            allMet = allMet && met;
            // std::to_string gives six decimals, so the first four characters show 2.0 as 2.00 and
            // 11.0 as 11.0.
            const std::string limit = reference ? "-" : std::to_string(row.limit).substr(0, 4);
            std::printf("| %s | %.1f %s | %.1f %s (%s) | %.2f | %s | %s |\n", row.goal.c_str(), row.ours,
                        row.unit.c_str(), row.baseline, row.unit.c_str(), row.baselineName.c_str(), ratio,
                        limit.c_str(), reference ? "-" : (met ? "yes" : "NO"));
        }
        return allMet;
    }

private:
    std::vector<Row> m_rows;
};

void NestedGoals(CGoalTable& table)
{
    // One text of 1 MiB serves both shapes, so the deep and flat objects differ only in nesting.
    const CComBSTR text = LargeText(1024 * 1024);
    struct Shape {
        const char* name;
        std::function<CComPtr<ILumoItemBase>(long depth)> make;
        const OLECHAR* progId;
    };
    const Shape shapes[] = {
        {"item", [&](long depth) { return CComPtr<ILumoItemBase>(NestedItem(depth, text)); }, kItemProgId},
        {"collection", [&](long depth) { return CComPtr<ILumoItemBase>(NestedCollection(depth, text)); }, kEnumProgId},
    };
    for (const Shape& shape : shapes) {
        // Ours is the object nested 100 deep and the baseline the same shape at depth 0: these
        // rows measure what nesting costs, not a comparison with libxml2.
        const CComPtr<ILumoItemBase> deep = shape.make(100);
        const CComPtr<ILumoItemBase> flat = shape.make(0);
        Require(deep && flat, "cannot build the nested objects");
        // The text each timed run returns is freed inside it, so its release is part of the time.
        const Timings save = PairedMedians(5, [&] { Saved(deep); }, [&] { Saved(flat); });
        // Saved once more, untimed, as input for the loads.
        const CComBSTR deepText = Saved(deep);
        const CComBSTR flatText = Saved(flat);
        // Declared outside the lambdas so that the loaded object outlives its timed run; afterEach
        // releases it untimed.
        CComPtr<ILumoItemBase> loaded;
        const Timings load = PairedMedians(
            5, [&] { loaded = Loaded<ILumoItemBase>(shape.progId, deepText); },
            [&] { loaded = Loaded<ILumoItemBase>(shape.progId, flatText); }, [&] { loaded.Release(); });
        const std::string what = std::string(shape.name) + " nested 100 deep, 1 MB text";
        table.Add({"SaveXML, " + what, "ms", save.ours, save.baseline, "the same flat", 2.0});
        table.Add({"LoadXML, " + what, "ms", load.ours, load.baseline, "the same flat", 2.0});
    }
}

// Save and load of an item of that many properties, and libxml2 doing the same.
struct FlatTimings {
    Timings save;
    Timings load;
};

FlatTimings ItemTimings(long properties, int rounds)
{
    const CComPtr<ILumoItem> item = FilledItem(properties);
    Require(item != nullptr, "cannot fill the item");
    const CComBSTR text = Saved(item);
    // Both inputs are made before timing: our text and libxml2's text for the same number of
    // properties.
    const std::string libxmlText = LibXmlWriteItemDocument(properties);
    FlatTimings timings;
    // libxml2 writes its document anew each round, and its text is dropped inside the timed run,
    // as ours is.
    timings.save = PairedMedians(rounds, [&] { Saved(item); }, [&] { LibXmlWriteItemDocument(properties); });
    CComPtr<ILumoItem> loaded;
    // The count libxml2 read is checked inside its timed span; ours is checked in afterEach,
    // untimed.
    timings.load = PairedMedians(
        rounds, [&] { loaded = Loaded<ILumoItem>(kItemProgId, text); },
        [&] { Require(LibXmlReadDocument(libxmlText) == properties, "libxml2 read another number"); },
        [&] {
            // afterEach also runs after the baseline round, when loaded was already released;
            // !loaded skips the check there.
            Require(!loaded || PropertyCount(loaded) == properties, "a property is missing");
            loaded.Release();
        });
    return timings;
}

void FlatGoals(CGoalTable& table)
{
    // More rounds where a round is short and noise weighs most.
    const FlatTimings small = ItemTimings(10000, 25);
    const FlatTimings medium = ItemTimings(100000, 9);
    const FlatTimings large = ItemTimings(1000000, 5);
    // Only the medium size is compared with libxml2; the small and large sizes serve the scaling
    // rows below.
    table.Add({"SaveXML, 100,000 properties", "ms", medium.save.ours, medium.save.baseline, "libxml2", 2.5});
    table.Add({"LoadXML, 100,000 properties", "ms", medium.load.ours, medium.load.baseline, "libxml2", 1.5});

    const long members = 10000;
    const CComPtr<ILumoEnum> collection = FilledCollection(members);
    Require(collection != nullptr, "cannot fill the collection");
    const CComBSTR text = Saved(collection);
    const std::string libxmlText = LibXmlWriteCollectionDocument(members, kPropertiesPerMember);
    const Timings save =
        PairedMedians(5, [&] { Saved(collection); }, [&] { LibXmlWriteCollectionDocument(members, kPropertiesPerMember); });
    CComPtr<ILumoEnum> loaded;
    // libxml2 must read members × kPropertiesPerMember properties back; our member count is
    // checked untimed after each round, and skipped after the baseline round, where loaded is
    // empty.
    const Timings load = PairedMedians(
        5, [&] { loaded = Loaded<ILumoEnum>(kEnumProgId, text); },
        [&] { Require(LibXmlReadDocument(libxmlText) == members * kPropertiesPerMember, "libxml2 read another number"); },
        [&] {
            Require(!loaded || MemberCount(loaded) == members, "a member is missing");
            loaded.Release();
        });
    table.Add({"SaveXML, 10,000 items of 10 properties", "ms", save.ours, save.baseline, "libxml2", 3.0});
    table.Add({"LoadXML, 10,000 items of 10 properties", "ms", load.ours, load.baseline, "libxml2", 3.0});

    // Ten times the data at most eleven times the time.
    table.Add({"SaveXML, 100,000 properties against 10,000", "ms", medium.save.ours, small.save.ours,
               "ours at 10,000", 11.0});
    // The ratio is the larger size's time over the smaller's: 4 ms at 100,000 and 46 ms at
    // 1,000,000 give 11.5, over the limit of 11.
    table.Add({"SaveXML, 1,000,000 properties against 100,000", "ms", large.save.ours, medium.save.ours,
               "ours at 100,000", 11.0});
    table.Add({"LoadXML, 100,000 properties against 10,000", "ms", medium.load.ours, small.load.ours,
               "ours at 10,000", 11.0});
    table.Add({"LoadXML, 1,000,000 properties against 100,000", "ms", large.load.ours, medium.load.ours,
               "ours at 100,000", 11.0});
    // The same steps of libxml2 itself, for what the machine's caches make of ten times the data.
    table.Add({"libxml2 writing 100,000 properties against 10,000", "ms", medium.save.baseline, small.save.baseline,
               "libxml2 at 10,000", 0});
    // A limit of 0 makes a reference row: it counts as met and prints "-" for the goal.
    table.Add({"libxml2 writing 1,000,000 properties against 100,000", "ms", large.save.baseline,
               medium.save.baseline, "libxml2 at 100,000", 0});
    table.Add({"libxml2 reading 100,000 properties against 10,000", "ms", medium.load.baseline, small.load.baseline,
               "libxml2 at 10,000", 0});
    table.Add({"libxml2 reading 1,000,000 properties against 100,000", "ms", large.load.baseline,
               medium.load.baseline, "libxml2 at 100,000", 0});
}

// The peak above what was resident before, in a child process, in MiB.
double ChildPeak(const std::filesystem::path& document, const char* side, const char* kind)
{
    // The child is this same program run with --memory-case; both paths are put in single quotes
    // for the shell.
    const std::string command =
        "'" + OwnProgramPath() + "' --memory-case '" + document.string() + "' " + side + " " + kind;
    const std::optional<std::string> output = OutputOf(command);
    // A child that exits nonzero, which OutputOf reports as nothing, or prints nothing, is an
    // error.
    Require(output && !output->empty(), std::string("the memory case failed: ") + command);
    // The child prints KiB; std::stod reads the number and stops at the line break, so 204800
    // becomes 200.0 MiB.
    return std::stod(*output) / 1024.0;
}

void MemoryGoals(CGoalTable& table)
{
    // The process id in the folder's name keeps two runs at once from sharing a document.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumoitems-goals-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        const char* kind;
        std::function<std::string()> text;
    };
    const Case cases[] = {
        {"flat item, one text of 100 MB", "item",
         [] {
             return "<item progid=\"LumoItemsLib::LumoItem\"><property name=\"text\" namespace=\"urn:bench\" "
                    "changed=\"1\" type=\"string\">" +
                    std::string(100u * 1024 * 1024, 'x') + "</property></item>";
         }},
        {"flat item, 1,000,000 properties", "item", [] { return LibXmlWriteItemDocument(1000000); }},
        {"flat collection, 1,000,000 empty items", "enum", [] { return LibXmlWriteCollectionDocument(1000000, 0); }},
        {"item nested 254 deep, 1 MB text", "item",
         [] { return Utf8(Saved(NestedItem(254, LargeText(1024 * 1024)))); }},
        {"collection nested 169 deep, 1 MB text", "enum",
         [] { return Utf8(Saved(NestedCollection(169, LargeText(1024 * 1024)))); }},
    };
    for (const Case& memoryCase : cases) {
        // Every case writes the same file, replacing the one before.
        const std::filesystem::path document = folder / "document.xml";
        {
            // The text lives only inside this block, so up to some 100 MB of it is freed before
            // the children run.
            const std::string text = memoryCase.text();
            // A temporary stream: the file is flushed and closed at the end of this statement,
            // before either child opens it.
            std::ofstream(document, std::ios::binary) << text;
        }
        // Ours first, then libxml2, each in a child process of its own, on the same file.
        const double ours = ChildPeak(document, "ours", memoryCase.kind);
        const double baseline = ChildPeak(document, "libxml2", memoryCase.kind);
        // The size in the label is the file's size in whole MiB, rounded down by integer division.
        table.Add({std::string("peak memory of LoadXML, ") + memoryCase.name + " (" +
                       std::to_string(std::filesystem::file_size(document) / (1024 * 1024)) + " MB)",
                   "MiB", ours, baseline, "libxml2's tree", 2.0});
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

int RunGoals()
{
    try {
        // The three groups run in this order into one table; the exit code is 0 when every goal is
        // met, 2 when one is missed and 1 when a step throws.
        CGoalTable table;
        std::printf("Measuring the document goals (a few minutes)\n");
        NestedGoals(table);
        FlatGoals(table);
        MemoryGoals(table);
        return table.Print() ? 0 : 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumoitems_bench --goals: %s\n", error.what());
        return 1;
    }
}

int RunMemoryCase(const char* document, const std::string& side, const std::string& kind)
{
    try {
        std::ifstream file(document, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A file that cannot be opened leaves text empty and fails this check.
        Require(!text.empty(), "cannot read the document");
        long long before = 0;
        // On both sides the resident size is read and the peak reset only once the input is in
        // memory, so the printed figure is what parsing added to that.
        if (side == "libxml2") {
            before = ResidentKilobytes();
            Require(ResetPeakResident(), "cannot reset the peak of resident memory");
            Require(LibXmlParseAndFree(text), "libxml2 cannot parse the document");
        } else {
            // The input as a client holds it, the UTF-8 copy gone.
            const CComBSTR wide = Wide(text);
            // Swapping with an empty string releases the UTF-8 buffer, which clear need not
            // release.
            std::string().swap(text);
            // Created before the baseline is read, so the object's own memory is not counted.
            CComPtr<ILumoItemBase> object = CreateByProgId<ILumoItemBase>(kind == "item" ? kItemProgId : kEnumProgId);
            Require(object != nullptr, "cannot create the object");
            before = ResidentKilobytes();
            Require(ResetPeakResident(), "cannot reset the peak of resident memory");
            Require(SUCCEEDED(object->LoadXML(wide)), "LoadXML failed");
        }
        // This one number in KiB, the peak over the baseline, is the whole standard output that
        // ChildPeak reads.
        std::printf("%lld\n", PeakResidentKilobytes() - before);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumoitems_bench --memory-case: %s\n", error.what());
        return 1;
    }
}
