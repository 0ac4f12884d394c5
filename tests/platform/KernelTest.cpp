// Kernel services: critical sections, the last error, environment variables, code pages,
// modules, child processes and the splitting of their command lines.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "ChildProcess.h"
#include "OleString.h"

namespace {

// Converts UTF-8 to UTF-16 in two passes. The first call, with a null buffer, returns the number
// of units needed. The second call writes into a string already sized to that count.
OleString Widen(const std::string& text)
{
    // An empty input returns early because the conversion call rejects a length of zero.
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    OleString wide(static_cast<size_t>(n), 0);
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// Mirror of Widen. It measures the UTF-8 byte count with a null-buffer call, then converts into a
// string of exactly that size.
std::string Narrow(const OleString& text)
{
    if (text.empty())
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

// Returns the running executable's full path, or an empty string if it fills the whole buffer.
OleString OwnProgramPath()
{
    OLECHAR path[4096];
    const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    // When the buffer is too small, GetModuleFileNameW returns the buffer size itself, so a count
    // of 4096 means the path was cut short. Returning empty lets callers detect that with a single
    // emptiness check.
    return OleString(path, n < 4096 ? n : 0);
}

// ---------------------------------------------------------------------------------------------
// Critical sections

class CriticalSectionTest : public ::testing::Test {
protected:
    // Every fixture test starts with a fresh, unowned section. ASSERT stops the test before any
    // Enter call touches an uninitialised section.
    void SetUp() override { ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&m_section, 1000)); }
    void TearDown() override { DeleteCriticalSection(&m_section); }

    // Tries the section from a fresh thread. The owning thread cannot do this itself, because its
    // own TryEnter would just succeed again by re-entering.
    bool OtherThreadCanEnter()
    {
        bool entered = false;
        // The join happens before `entered` is read, so the result the worker wrote is visible
        // here. The worker leaves again on success, so the probe never changes who holds the
        // section.
        std::thread([&] {
            entered = TryEnterCriticalSection(&m_section) != FALSE;
            if (entered)
                LeaveCriticalSection(&m_section);
        }).join();
        return entered;
    }

    CRITICAL_SECTION m_section{};
};

// Entry counts accumulate for the owner: two Enters plus one TryEnter give a RecursionCount of 3.
// The section opens to other threads only after the third Leave, not after the first or second.
TEST_F(CriticalSectionTest, OwnerReentersAndOthersWaitForTheLastLeave)
{
    EnterCriticalSection(&m_section);
    EnterCriticalSection(&m_section);
    EXPECT_TRUE(TryEnterCriticalSection(&m_section));
    EXPECT_EQ(3, m_section.RecursionCount);
    // OwningThread stores the owner's thread ID cast to a handle-sized value, not a real handle.
    // The comparison therefore casts the ID the same way.
    EXPECT_EQ(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId())), m_section.OwningThread);
    EXPECT_FALSE(OtherThreadCanEnter());

    LeaveCriticalSection(&m_section);
    LeaveCriticalSection(&m_section);
    EXPECT_FALSE(OtherThreadCanEnter()) << "still held once";
    LeaveCriticalSection(&m_section);
    EXPECT_EQ(0, m_section.RecursionCount);
    EXPECT_TRUE(OtherThreadCanEnter());
}

// Four threads each make 20000 double entries. The atomic `inside` counter goes from 0 to 1 and
// back within each pass, so any value other than 0 on entry means two threads were inside at once.
TEST_F(CriticalSectionTest, AdmitsOneThreadAtATime)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    int total = 0;  // deliberately not atomic: the section is its only protection
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                EnterCriticalSection(&m_section);
                EnterCriticalSection(&m_section);  // re-entry must not let anyone else in
                // fetch_add returns the previous value. A non-zero result means another thread had
                // not yet decremented, which sets the overlap flag.
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                ++total;
                inside.fetch_sub(1);
                LeaveCriticalSection(&m_section);
                LeaveCriticalSection(&m_section);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped);
    // Each unprotected increment that raced would be lost. The plain int therefore reaches 4 *
    // 20000 = 80000 only if every increment ran alone.
    EXPECT_EQ(kThreads * kRounds, total);
}

// Both the plain initialiser and the Ex initialiser, with zero spin count and zero flags, must
// yield sections that count one entry after a single Enter. Each section is deleted inside the
// loop once it has been checked.
TEST(CriticalSection, EveryInitialiserGivesAUsableSection)
{
    CRITICAL_SECTION plain{};
    InitializeCriticalSection(&plain);
    CRITICAL_SECTION extended{};
    ASSERT_TRUE(InitializeCriticalSectionEx(&extended, 0, 0));
    for (CRITICAL_SECTION* section : {&plain, &extended}) {
        EnterCriticalSection(section);
        EXPECT_EQ(1, section->RecursionCount);
        LeaveCriticalSection(section);
        DeleteCriticalSection(section);
    }
}

// ---------------------------------------------------------------------------------------------
// Threads and the last error

TEST(LastError, BelongsToEachThread)
{
    // The main thread sets a different code before starting the worker. The worker's own
    // SetLastError must then leave the main thread's value untouched.
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seenByOther = 0;
    DWORD otherThreadId = 0;
    std::thread([&] {
        SetLastError(ERROR_FILE_NOT_FOUND);
        seenByOther = GetLastError();
        otherThreadId = GetCurrentThreadId();
    }).join();
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), seenByOther);
    // Read after the join, so the worker has finished writing its own code by the time this
    // thread's code is checked.
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_NE(GetCurrentThreadId(), otherThreadId);
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
}

TEST(Handles, UnknownHandlesAreRejected)
{
    // A handle value this test never obtained from any call. Both closing it and waiting on it
    // must fail and set ERROR_INVALID_HANDLE.
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FF0));
    EXPECT_FALSE(CloseHandle(bogus));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(bogus, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

// ---------------------------------------------------------------------------------------------
// Environment variables

class EnvironmentTest : public ::testing::Test {
protected:
    // Passing a null value deletes the variable, so every test starts without it whether it passed
    // or failed.
    void TearDown() override { SetEnvironmentVariableW(kName, nullptr); }
    static constexpr const OLECHAR* kName = OLESTR("LUMO_KERNEL_TEST_VARIABLE");
};

TEST_F(EnvironmentTest, MissingVariableIsReportedAsNotFound)
{
    OLECHAR buffer[16];
    // The error is cleared first so the expected not-found code must come from this call, not from
    // an earlier one.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0u, GetEnvironmentVariableW(kName, buffer, 16));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND), GetLastError());
}

TEST_F(EnvironmentTest, ValueRoundTripsWithTheDocumentedSizes)
{
    const OleString value = Widen("caf\xC3\xA9 \xF0\x9F\x98\x80");  // a BMP letter and a surrogate pair
    ASSERT_TRUE(SetEnvironmentVariableW(kName, value.c_str()));
    // The length is counted in UTF-16 units, so a surrogate pair counts as two.
    const DWORD length = static_cast<DWORD>(value.size());

    // With a null buffer, or a buffer one unit short, the function returns the size needed
    // including the terminator. A value of 7 units returns 8 from the size query and from a 7-unit
    // buffer, but 7 from an 8-unit buffer.
    EXPECT_EQ(length + 1, GetEnvironmentVariableW(kName, nullptr, 0)) << "size query counts the NUL";
    std::vector<OLECHAR> tooSmall(length, OLECHAR('#'));
    EXPECT_EQ(length + 1, GetEnvironmentVariableW(kName, tooSmall.data(), length)) << "one short";

    std::vector<OLECHAR> exact(length + 1);
    ASSERT_EQ(length, GetEnvironmentVariableW(kName, exact.data(), length + 1)) << "success omits the NUL";
    // The vector is value-initialised and the call writes a terminator, so building the OleString
    // from the pointer stops exactly at the value's end.
    EXPECT_EQ(value, OleString(exact.data()));
}

TEST_F(EnvironmentTest, NullValueRemovesTheVariable)
{
    // The variable is set and then removed, so the failed lookup proves removal rather than mere
    // absence.
    ASSERT_TRUE(SetEnvironmentVariableW(kName, OLESTR("x")));
    ASSERT_TRUE(SetEnvironmentVariableW(kName, nullptr));
    OLECHAR buffer[16];
    EXPECT_EQ(0u, GetEnvironmentVariableW(kName, buffer, 16));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND), GetLastError());
}

TEST_F(EnvironmentTest, NameWithEqualsSignIsRejected)
{
    // An equals sign splits names from values in the environment block, so a name containing one
    // is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(SetEnvironmentVariableW(OLESTR("LUMO_A=B"), OLESTR("x")));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

#ifndef _WIN32
// The stand-in keeps its variables in the C library's environment, where the registry's file
// name is read and from which children inherit.
TEST_F(EnvironmentTest, ChangesAreVisibleToTheCLibrary)
{
    // The wide setter must write through to the narrow C library environment. Setting the variable
    // makes getenv see it, and removing it makes getenv return null.
    ASSERT_TRUE(SetEnvironmentVariableW(kName, OLESTR("seen")));
    const char* value = std::getenv("LUMO_KERNEL_TEST_VARIABLE");
    ASSERT_NE(nullptr, value);
    EXPECT_STREQ("seen", value);
    SetEnvironmentVariableW(kName, nullptr);
    EXPECT_EQ(nullptr, std::getenv("LUMO_KERNEL_TEST_VARIABLE"));
}
#endif

// ---------------------------------------------------------------------------------------------
// Code pages

OleString Units(std::initializer_list<unsigned> units)
{
    // Builds text from raw UTF-16 code units. This lets the tables hold lone surrogates and
    // embedded zeros exactly as written.
    OleString text;
    for (unsigned u : units)
        text.push_back(static_cast<OLECHAR>(u));
    return text;
}

// One row of the multi-byte to wide conversion table. Success rows fill `expected`, while failure
// rows leave it empty and name the error the size query must set.
struct ToWideCase {
    const char* what;
    UINT codePage;
    DWORD flags;
    std::string bytes;
    int length;  // -1: NUL-terminated
    OleString expected;
    DWORD error;  // ERROR_SUCCESS when the conversion succeeds
};

// Rows run through UTF-8 success cases, replacement of bad input, strict-mode rejection, two other
// code pages, and finally invalid arguments. The strict rows expect the whole call to fail instead
// of substituting U+FFFD.
const ToWideCase kToWideCases[] = {
    {"ascii", CP_UTF8, 0, "abc", 3, Units({'a', 'b', 'c'}), ERROR_SUCCESS},
    {"terminated: the NUL is counted", CP_UTF8, 0, "abc", -1, Units({'a', 'b', 'c', 0}), ERROR_SUCCESS},
    {"embedded NUL", CP_UTF8, 0, std::string("a\0b", 3), 3, Units({'a', 0, 'b'}), ERROR_SUCCESS},
    {"BMP", CP_UTF8, 0, "\xC3\xA9\xE2\x82\xAC", 5, Units({0xE9, 0x20AC}), ERROR_SUCCESS},
    {"surrogate pair", CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, Units({0xD83D, 0xDE00}), ERROR_SUCCESS},
    {"invalid byte replaced", CP_UTF8, 0, "a\xFF" "b", 3, Units({'a', 0xFFFD, 'b'}), ERROR_SUCCESS},
    {"truncated sequence replaced", CP_UTF8, 0, "a\xE2\x82", 3, Units({'a', 0xFFFD}), ERROR_SUCCESS},
    {"invalid byte, strict", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF" "b", 3, {}, ERROR_NO_UNICODE_TRANSLATION},
    {"encoded surrogate, strict", CP_UTF8, MB_ERR_INVALID_CHARS, "\xED\xA0\x80", 3, {}, ERROR_NO_UNICODE_TRANSLATION},
    {"windows-1252", 1252, 0, "\x80\xE9\x9F", 3, Units({0x20AC, 0xE9, 0x178}), ERROR_SUCCESS},
    {"us-ascii", 20127, 0, "Az", 2, Units({'A', 'z'}), ERROR_SUCCESS},
    {"zero length", CP_UTF8, 0, "abc", 0, {}, ERROR_INVALID_PARAMETER},
    {"length below -1", CP_UTF8, 0, "abc", -2, {}, ERROR_INVALID_PARAMETER},
    {"unknown code page", 4242, 0, "abc", 3, {}, ERROR_INVALID_PARAMETER},
    {"flag UTF-8 does not take", CP_UTF8, MB_PRECOMPOSED, "abc", 3, {}, ERROR_INVALID_FLAGS},
};

// Each row goes through three calls. A size query with a null buffer comes first, and error rows
// stop there. Success rows then convert into an exactly sized buffer and finally into one a unit
// too small.
TEST(MultiByteToWideChar, ConvertsTheTable)
{
    for (const auto& c : kToWideCases) {
        SetLastError(ERROR_SUCCESS);
        const int needed = MultiByteToWideChar(c.codePage, c.flags, c.bytes.data(), c.length, nullptr, 0);
        if (c.error != ERROR_SUCCESS) {
            EXPECT_EQ(0, needed) << c.what;
            EXPECT_EQ(c.error, GetLastError()) << c.what;
            continue;
        }
        // ASSERT ends the whole test here, because the following calls size their buffers from
        // `needed` and would compare nonsense after a mismatch.
        ASSERT_EQ(static_cast<int>(c.expected.size()), needed) << c.what;
        // The buffer is prefilled with '#', so any unit the conversion failed to write shows up in
        // the comparison.
        OleString out(static_cast<size_t>(needed), OLECHAR('#'));
        EXPECT_EQ(needed, MultiByteToWideChar(c.codePage, c.flags, c.bytes.data(), c.length, out.data(), needed))
            << c.what;
        EXPECT_EQ(c.expected, out) << c.what;
        // One unit short must fail outright with zero and ERROR_INSUFFICIENT_BUFFER, not return a
        // partial count. For the terminated row this checks that the NUL itself needs room.
        EXPECT_EQ(0, MultiByteToWideChar(c.codePage, c.flags, c.bytes.data(), c.length, out.data(), needed - 1))
            << c.what << ": one short";
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError()) << c.what;
    }
}

// The same row layout as ToWideCase, for UTF-16 to bytes. `expected` holds the byte output, and is
// empty on error rows.
struct ToBytesCase {
    const char* what;
    UINT codePage;
    DWORD flags;
    OleString text;
    int length;  // -1: NUL-terminated
    std::string expected;
    DWORD error;
};

// Rows cover UTF-8 encoding including surrogate pairs, replacement of an unpaired surrogate,
// strict rejection, and the '?' substitute that code page 1252 uses for an unmappable character.
// They also cover argument errors, including the strict flag on a code page other than UTF-8.
const ToBytesCase kToBytesCases[] = {
    {"ascii", CP_UTF8, 0, Units({'a', 'b'}), 2, "ab", ERROR_SUCCESS},
    {"terminated: the NUL is counted", CP_UTF8, 0, Units({'a', 'b', 0}), -1, std::string("ab\0", 3), ERROR_SUCCESS},
    {"BMP", CP_UTF8, 0, Units({0xE9, 0x20AC}), 2, "\xC3\xA9\xE2\x82\xAC", ERROR_SUCCESS},
    {"surrogate pair", CP_UTF8, 0, Units({0xD83D, 0xDE00}), 2, "\xF0\x9F\x98\x80", ERROR_SUCCESS},
    {"unpaired surrogate replaced", CP_UTF8, 0, Units({'a', 0xD800, 'b'}), 3, "a\xEF\xBF\xBD" "b", ERROR_SUCCESS},
    {"unpaired surrogate, strict", CP_UTF8, WC_ERR_INVALID_CHARS, Units({0xDC00}), 1, "", ERROR_NO_UNICODE_TRANSLATION},
    {"windows-1252", 1252, 0, Units({0x20AC, 0xE9}), 2, "\x80\xE9", ERROR_SUCCESS},
    {"windows-1252 default character", 1252, 0, Units({'a', 0x4E2D}), 2, "a?", ERROR_SUCCESS},
    {"zero length", CP_UTF8, 0, Units({'a'}), 0, "", ERROR_INVALID_PARAMETER},
    {"unknown code page", 4242, 0, Units({'a'}), 1, "", ERROR_INVALID_PARAMETER},
    {"strict flag outside UTF-8", 1252, WC_ERR_INVALID_CHARS, Units({'a'}), 1, "", ERROR_INVALID_FLAGS},
};

// Follows the same three-call pattern as the wide conversion test. It passes null for the default
// character and its flag throughout, which UTF-8 requires.
TEST(WideCharToMultiByte, ConvertsTheTable)
{
    for (const auto& c : kToBytesCases) {
        SetLastError(ERROR_SUCCESS);
        const int needed =
            WideCharToMultiByte(c.codePage, c.flags, c.text.data(), c.length, nullptr, 0, nullptr, nullptr);
        if (c.error != ERROR_SUCCESS) {
            EXPECT_EQ(0, needed) << c.what;
            EXPECT_EQ(c.error, GetLastError()) << c.what;
            continue;
        }
        ASSERT_EQ(static_cast<int>(c.expected.size()), needed) << c.what;
        // Prefilling with '#' exposes any byte the conversion did not write.
        std::string out(static_cast<size_t>(needed), '#');
        EXPECT_EQ(needed, WideCharToMultiByte(c.codePage, c.flags, c.text.data(), c.length, out.data(), needed,
                                              nullptr, nullptr))
            << c.what;
        EXPECT_EQ(c.expected, out) << c.what;
        EXPECT_EQ(0, WideCharToMultiByte(c.codePage, c.flags, c.text.data(), c.length, out.data(), needed - 1,
                                         nullptr, nullptr))
            << c.what << ": one short";
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError()) << c.what;
    }
}

// ASCII is converted several characters at a time, both ways: a character beyond it at any
// place of a block, and a text that ends in the middle of one.
TEST(Utf8Conversion, ConvertsWhereverTheAsciiEnds)
{
    // Each tail ends in 'z' so the text after the non-ASCII part is checked too. The empty tail
    // checks pure ASCII runs.
    const std::pair<OleString, std::string> tails[] = {
        {OleString(), ""},
        {Units({0x80, 'z'}), "\xC2\x80z"},
        {Units({0xE9, 'z'}), "\xC3\xA9z"},
        {Units({0xD83D, 0xDE00, 'z'}), "\xF0\x9F\x98\x80z"},
    };
    // Prefix lengths 0 through 17 put the first non-ASCII unit at every position from the start up
    // to past a 16-character run.
    for (size_t asciiLength = 0; asciiLength <= 17; ++asciiLength) {
        for (const auto& [wideTail, utf8Tail] : tails) {
            OleString wide;
            std::string utf8;
            for (size_t i = 0; i < asciiLength; ++i) {
                wide += static_cast<OLECHAR>('a' + i);
                utf8 += static_cast<char>('a' + i);
            }
            wide += wideTail;
            utf8 += utf8Tail;
            // Only the case with zero prefix and the empty tail is skipped, because a zero length
            // is rejected by the conversion calls.
            if (wide.empty())
                continue;
            // The label gives the prefix length and the tail's byte count. For example, 3 ASCII
            // letters followed by a three-byte tail print "3 + 3".
            const std::string where = std::to_string(asciiLength) + " + " + std::to_string(utf8Tail.size());
            EXPECT_EQ(utf8, Narrow(wide)) << where;
            EXPECT_TRUE(wide == Widen(utf8)) << where;
        }
        // An invalid byte after the ASCII is replaced, the text after it kept.
        const std::string invalid = std::string(asciiLength, 'a') + "\xFF" + "b";
        // The 0xFF byte becomes one U+FFFD unit, and the 'b' after it still converts.
        EXPECT_TRUE(OleString(asciiLength, 'a') + Units({0xFFFD, 'b'}) == Widen(invalid)) << asciiLength;
    }
}

// A caller-supplied default character replaces unmappable units. The flag reports whether it was
// used.
TEST(WideCharToMultiByte, ReportsTheDefaultCharacterOnlyWhereACodePageHasOne)
{
    const OleString text = Units({'a', 0x4E2D});
    char out[8] = {};
    BOOL usedDefault = FALSE;
    // With "*" as the default, the unit that code page 1252 cannot map becomes '*'. Both units are
    // still counted, so the result is 2 and the flag is set.
    EXPECT_EQ(2, WideCharToMultiByte(1252, 0, text.data(), 2, out, 8, "*", &usedDefault));
    EXPECT_EQ(std::string("a*"), std::string(out, 2));
    EXPECT_TRUE(usedDefault);

    // The flag was left TRUE by the previous call, so FALSE here proves the function writes it
    // even when no default was needed.
    EXPECT_EQ(1, WideCharToMultiByte(1252, 0, text.data(), 1, out, 8, nullptr, &usedDefault));
    EXPECT_FALSE(usedDefault);

    // UTF-8 can encode everything: both pointers must be null.
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, text.data(), 2, out, 8, nullptr, &usedDefault));
    // Passing a non-null used-default pointer with UTF-8 fails the whole call, even though the
    // text itself is convertible.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

#ifndef _WIN32
TEST(CodePages, AnsiCodePagesAreUtf8)
{
    // The default code page IDs all resolve to UTF-8. Two bytes forming one UTF-8 sequence must
    // yield exactly one unit from each.
    EXPECT_EQ(static_cast<UINT>(CP_UTF8), GetACP());
    for (UINT page : {CP_ACP, CP_OEMCP, CP_THREAD_ACP}) {
        OLECHAR out[4] = {};
        EXPECT_EQ(1, MultiByteToWideChar(page, 0, "\xC3\xA9", 2, out, 4)) << page;
        EXPECT_EQ(static_cast<OLECHAR>(0xE9), out[0]) << page;
    }
}
#endif

// ---------------------------------------------------------------------------------------------
// Modules

TEST(Modules, ExecutableIsTheNullModule)
{
    // The path comes from GetModuleFileNameW with a null module. It must be absolute, must exist,
    // and must match the path obtained through the null-module handle.
    const OleString path = OwnProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::path(Narrow(path)).is_absolute());
    EXPECT_TRUE(std::filesystem::exists(Narrow(path)));
    EXPECT_NE(nullptr, GetModuleHandleW(nullptr));
    OLECHAR viaHandle[4096];
    EXPECT_EQ(path.size(), GetModuleFileNameW(GetModuleHandleW(nullptr), viaHandle, 4096));
    // The OleString is built from the pointer, so it relies on the call having written a
    // terminator after the path.
    EXPECT_EQ(path, OleString(viaHandle));
}

TEST(Modules, FileNameIsTruncatedToTheBuffer)
{
    const OleString path = OwnProgramPath();
    // The path must be longer than the 5-unit buffer, or no truncation would happen.
    ASSERT_GT(path.size(), 5u);
    OLECHAR small[5] = {'#', '#', '#', '#', '#'};
    SetLastError(ERROR_SUCCESS);
    // On truncation the result is the buffer size, not the path length, and the last error is
    // ERROR_INSUFFICIENT_BUFFER. Four units of the path are copied and the fifth is set to NUL.
    EXPECT_EQ(5u, GetModuleFileNameW(nullptr, small, 5));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(path.substr(0, 4), OleString(small, 4));
    EXPECT_EQ(OLECHAR(0), small[4]);
}

TEST(Modules, MissingModuleIsNotFound)
{
    // A path that does not exist makes LoadLibraryW fail with ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(nullptr, LoadLibraryW(OLESTR("/no/such/dir/NoSuchModule.so")));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    // GetModuleHandleW only finds modules already loaded and never loads one. The test expects
    // neither name to be loaded in this program.
    EXPECT_EQ(nullptr, GetModuleHandleW(OLESTR("winhttp.dll")));
    EXPECT_EQ(nullptr, GetModuleHandleW(OLESTR("NoSuchModule")));
}

#ifndef _WIN32
// A system library that nothing else in the test program loads, so its last free unloads it.
TEST(Modules, LastFreeUnloads)
{
    // Loading the same library twice returns the same handle and raises its reference count to
    // two. Lookups by the base name, without the version suffix, find it.
    HMODULE first = LoadLibraryW(OLESTR("libutil.so.1"));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, LoadLibraryW(OLESTR("libutil.so.1")));
    EXPECT_EQ(first, GetModuleHandleW(OLESTR("libutil")));
    EXPECT_TRUE(FreeLibrary(first));
    // One free leaves one reference, so the module is still found. The second free drops the count
    // to zero and unloads it.
    EXPECT_EQ(first, GetModuleHandleW(OLESTR("libutil"))) << "one reference left";
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(nullptr, GetModuleHandleW(OLESTR("libutil")));
    EXPECT_FALSE(FreeLibrary(first)) << "a freed module's handle is no longer valid";
}
#endif

#ifdef LUMO_TEST_COMPONENT_PATH
// Other tests may keep the component loaded through the runtime; this one holds its own
// references and checks only what they give.
TEST(Modules, LoadingTwiceSharesOneModule)
{
    // The path comes from a build definition. Both loads must return the same handle, because a
    // second load only adds a reference.
    const OleString path = Widen(LUMO_TEST_COMPONENT_PATH);
    HMODULE first = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, first);
    HMODULE second = LoadLibraryW(path.c_str());
    EXPECT_EQ(first, second);

    OLECHAR loadedFrom[4096];
    const DWORD n = GetModuleFileNameW(first, loadedFrom, 4096);
    ASSERT_GT(n, 0u);
    // filesystem::equivalent compares the files themselves, so a different spelling or a link in
    // the reported path still matches.
    EXPECT_TRUE(std::filesystem::equivalent(LUMO_TEST_COMPONENT_PATH, Narrow(OleString(loadedFrom, n))));

    const OleString fileName = Widen(std::filesystem::path(LUMO_TEST_COMPONENT_PATH).filename().string());
    // The lookup must find the module by its file name alone and by the other spellings below.
    // This shows that matching ignores letter case.
    EXPECT_EQ(first, GetModuleHandleW(fileName.c_str()));
    EXPECT_EQ(first, GetModuleHandleW(OLESTR("testcomponent")));
    EXPECT_EQ(first, GetModuleHandleW(OLESTR("TESTCOMPONENT.DLL")));

    // Freeing the second reference must leave the module loaded under the first. The final free
    // balances this test's own loads.
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(first, GetModuleHandleW(OLESTR("TestComponent"))) << "one reference left";
    EXPECT_TRUE(FreeLibrary(first));
}

TEST(Modules, ProcAddressFindsOnlyTheModulesOwnExports)
{
    HMODULE module = LoadLibraryW(Widen(LUMO_TEST_COMPONENT_PATH).c_str());
    ASSERT_NE(nullptr, module);
    // Names the module exports itself must resolve.
    EXPECT_NE(nullptr, GetProcAddress(module, "DllGetClassObject"));
    EXPECT_NE(nullptr, GetProcAddress(module, "DllCanUnloadNow"));

    struct Missing { const char* what; const char* name; };
    // A missing name, and a name the module uses from another library, must both fail with
    // ERROR_PROC_NOT_FOUND. Lookup searches only the module's own export table.
    for (const Missing& c : {Missing{"no such export", "NoSuchExport"},
                             Missing{"an export of a library the module uses", "CoCreateInstance"}}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(nullptr, GetProcAddress(module, c.name)) << c.what;
        EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError()) << c.what;
    }
    EXPECT_TRUE(FreeLibrary(module));
}
#endif

// ---------------------------------------------------------------------------------------------
// Child processes

constexpr char kExpectedArgumentsVariable[] = "LUMO_KERNEL_TEST_EXPECTED_ARGUMENTS";
// A control character none of the test arguments contain, so joined lists cannot be confused with
// one another.
constexpr char kArgumentSeparator = '\x1F';

// Prefixes the count so lists differing only by an empty argument still differ. For example, {"a
// b", ""} joins to "2", separator, "a b", separator, while {"a b"} joins to "1", separator, "a b".
std::string Joined(const std::vector<std::string>& arguments)
{
    std::string joined = std::to_string(arguments.size());
    for (const std::string& argument : arguments)
        joined += kArgumentSeparator + argument;
    return joined;
}

// Reads a variable through the wide API into a fixed buffer. It returns empty when the variable is
// missing or does not fit.
std::string ReadVariable(const char* name)
{
    OLECHAR buffer[8192];
    const DWORD n = GetEnvironmentVariableW(Widen(name).c_str(), buffer, 8192);
    // When the buffer is too small the call returns the size needed, which is at least 8192. Such
    // values are treated as unreadable rather than truncated.
    return n < 8192 ? Narrow(OleString(buffer, n)) : std::string();
}

// Exits with 0 when its arguments are the ones the parent put in the environment.
LUMO_TEST_CHILD(CompareArguments)
{
    // argc and argv here hold only the arguments after the entry's name, matching the lists the
    // parent joins.
    const std::vector<std::string> received(argv, argv + argc);
    return Joined(received) == ReadVariable(kExpectedArgumentsVariable) ? 0 : 1;
}

LUMO_TEST_CHILD(ReturnSeven)
{
    return 7;
}

LUMO_TEST_CHILD(SleepLong)
{
    // Sleeps long enough that the tests using this entry end it themselves, by timeout or
    // TerminateProcess.
    Sleep(60000);
    return 0;
}

LUMO_TEST_CHILD(ExpectDirectory)
{
    // The parent passes the directory both as the working directory and as the only argument. The
    // two are compared as files, not as strings.
    return argc == 1 && std::filesystem::equivalent(std::filesystem::current_path(), argv[0]) ? 0 : 1;
}

LUMO_TEST_CHILD(ExpectVariable)
{
    // argv[0] names the variable and argv[1] is the value the parent set before starting the
    // child.
    return argc == 2 && ReadVariable(argv[0]) == argv[1] ? 0 : 1;
}

#ifndef _WIN32
LUMO_TEST_CHILD(RaiseTerminate)
{
    // With the default action, SIGTERM ends the process before the return is reached. The parent
    // expects 128 + SIGTERM.
    std::raise(SIGTERM);
    return 0;
}
#endif

// Sets a variable for one scope and removes it on destruction. It does not restore any earlier
// value. Copying is deleted so that only one destructor removes the variable.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(Widen(name))
    {
        SetEnvironmentVariableW(m_name.c_str(), Widen(value).c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(m_name.c_str(), nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    OleString m_name;
};

// A started child, closed at the end of the test whatever happens.
class StartedChild {
public:
    // The command line is taken by value and passed as a mutable buffer, because CreateProcessW
    // requires writable command-line text. Inheritance is off, and the child gets the parent's
    // environment.
    StartedChild(const OLECHAR* application, OleString commandLine, const OLECHAR* directory = nullptr)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        m_started = CreateProcessW(application, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory,
                                   &startup, &m_process) != FALSE;
        // Captured right away, before any later call can overwrite the last error. Callers report
        // it when Started() is false.
        m_error = GetLastError();
    }
    // A child still running at scope exit is terminated with code 1 and waited for, so no child
    // outlives its test. Both handles are then closed. Copying is deleted so each handle is closed
    // once.
    ~StartedChild()
    {
        if (!m_started)
            return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, INFINITE);
        }
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    bool Started() const { return m_started; }
    DWORD Error() const { return m_error; }
    HANDLE Process() const { return m_process.hProcess; }

    // Returns STILL_ACTIVE while the child runs, or its exit code once it has ended.
    DWORD ExitCode() const
    {
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(m_process.hProcess, &code));
        return code;
    }

    // Waits without a time limit, so a child that never exits hangs the test.
    DWORD WaitForExitCode() const
    {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_process.hProcess, INFINITE));
        return ExitCode();
    }

private:
    bool m_started = false;
    DWORD m_error = ERROR_SUCCESS;
    PROCESS_INFORMATION m_process{};
};

// Builds a command line that runs this test program as a child. The executable path is quoted so a
// space in it stays one token, followed by the child flag and the entry name. Raw arguments are
// appended verbatim without escaping, so the splitting tests control every character.
OleString ChildCommandLine(const char* entry, const std::string& rawArguments = {})
{
    OleString line = OLESTR("\"") + OwnProgramPath() + OLESTR("\" --lumo-child ") + Widen(entry);
    if (!rawArguments.empty())
        line += OLESTR(" ") + Widen(rawArguments);
    return line;
}

TEST(ChildProcess, ExitCodeIsTheEntrysResult)
{
    EXPECT_EQ(7, RunTestChild("ReturnSeven"));
    // An entry name the test main does not know makes the child exit with 125.
    EXPECT_EQ(125, RunTestChild("NoSuchEntry")) << "the test main's answer for an unknown entry";
}

TEST(ChildProcess, ArgumentsArriveIntact)
{
    // Each argument exercises a quoting rule: blanks, tabs, embedded quotes, trailing and doubled
    // backslashes, an empty argument and non-ASCII text. RunTestChild must quote them so the
    // child's split rebuilds this list exactly.
    const std::vector<std::string> arguments = {
        "plain", "with space", "tab\there", "quote\"inside", "\"quoted\"", "trailing\\", "two\\\\",
        "back\\\"quote", "", "caf\xC3\xA9",
    };
    // Must be set before the child starts, because the child reads its expectation from the
    // environment it inherits.
    ScopedVariable expected(kExpectedArgumentsVariable, Joined(arguments));
    EXPECT_EQ(0, RunTestChild("CompareArguments", arguments));
}

TEST(ChildProcess, ChildPastTheTimeoutIsTerminated)
{
    // The third argument sets a timeout of 200. RunTestChild returns -2 for a child it had to end
    // after that timeout.
    EXPECT_EQ(-2, RunTestChild("SleepLong", {}, 200));
}

TEST(ChildProcess, InheritsTheEnvironment)
{
    ScopedVariable variable("LUMO_KERNEL_TEST_INHERITED", "from the parent");
    EXPECT_EQ(0, RunTestChild("ExpectVariable", {"LUMO_KERNEL_TEST_INHERITED", "from the parent"}));
}

TEST(ChildProcess, ProgramComesFromTheCommandLineWithoutAnApplicationName)
{
    // With no application name, the program is taken from the first token of the command line,
    // which is the quoted executable path.
    StartedChild child(nullptr, ChildCommandLine("ReturnSeven"));
    ASSERT_TRUE(child.Started()) << child.Error();
    EXPECT_EQ(7u, child.WaitForExitCode());
}

TEST(ChildProcess, RunsInTheGivenDirectory)
{
    const std::string directory = std::filesystem::temp_directory_path().string();
    // The directory argument is quoted so spaces in the temporary path keep it one argument.
    StartedChild child(OwnProgramPath().c_str(), ChildCommandLine("ExpectDirectory", "\"" + directory + "\""),
                       Widen(directory).c_str());
    ASSERT_TRUE(child.Started()) << child.Error();
    EXPECT_EQ(0u, child.WaitForExitCode());
}

TEST(ChildProcess, MissingDirectoryOrProgramFailsToStart)
{
    // A working directory that does not exist fails the start with ERROR_DIRECTORY. A program path
    // that does not exist, with no application name, fails with ERROR_FILE_NOT_FOUND.
    StartedChild noDirectory(OwnProgramPath().c_str(), ChildCommandLine("ReturnSeven"),
                             OLESTR("/no/such/directory/anywhere"));
    EXPECT_FALSE(noDirectory.Started());
    EXPECT_EQ(static_cast<DWORD>(ERROR_DIRECTORY), noDirectory.Error());

    StartedChild noProgram(nullptr, OLESTR("/no/such/program/anywhere --flag"));
    EXPECT_FALSE(noProgram.Started());
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), noProgram.Error());
}

TEST(ChildProcess, TerminationSetsTheRequestedExitCode)
{
    StartedChild child(OwnProgramPath().c_str(), ChildCommandLine("SleepLong"));
    ASSERT_TRUE(child.Started()) << child.Error();
    // The child is still sleeping, so a zero wait times out and the exit code reads STILL_ACTIVE.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(child.Process(), 0));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), child.ExitCode());

    // The requested code 42 becomes the exit code. A second TerminateProcess on the ended child
    // fails and leaves 42 in place. The destructor then finds the child ended and skips
    // termination.
    EXPECT_TRUE(TerminateProcess(child.Process(), 42));
    EXPECT_EQ(42u, child.WaitForExitCode());
    EXPECT_FALSE(TerminateProcess(child.Process(), 43)) << "already ended";
    EXPECT_EQ(42u, child.ExitCode());
}

#ifndef _WIN32
TEST(ChildProcess, ChildEndedBySignalReports128PlusTheSignal)
{
    // A child killed by a signal reports 128 plus the signal number, following the shell
    // convention.
    EXPECT_EQ(128 + SIGTERM, RunTestChild("RaiseTerminate"));
}
#endif

// How the child's runtime splits a command line; each case runs a child that compares what it
// received with the expected arguments.
struct SplitCase {
    // The label printed when the case fails.
    const char* what;
    const char* commandLine;  // after the program and the entry's name
    std::vector<std::string> expected;
};

// Example trace for the even-backslash row: the text is a, two backslashes, a quote, then b c and
// a closing quote. The pair of backslashes before the quote becomes one backslash and the quote
// opens a group, giving the single argument a\b c. Three backslashes before a quote instead give
// one backslash and a literal quote.
const SplitCase kSplitCases[] = {
    {"blanks separate", "a  b\tc", {"a", "b", "c"}},
    {"quotes group", "\"a b\" c", {"a b", "c"}},
    {"quoted parts join their neighbours", "a\"b c\"d", {"ab cd"}},
    {"empty quotes are an empty argument", "\"\" x", {"", "x"}},
    {"backslashes alone are plain", "a\\\\b\\c", {"a\\\\b\\c"}},
    {"escaped quote", "a\\\"b", {"a\"b"}},
    {"even backslashes then a quote", "a\\\\\"b c\"", {"a\\b c"}},
    {"odd backslashes then a quote", "a\\\\\\\"b", {"a\\\"b"}},
    {"doubled quote inside quotes", "\"a\"\"b\"", {"a\"b"}},
    {"unterminated quote runs to the end", "\"a b", {"a b"}},
    {"trailing backslash before a closing quote escapes it", "\"C:\\dir\\\" next", {"C:\\dir\" next"}},
    {"network path", "\\\\server\\share", {"\\\\server\\share"}},
    {"trailing blanks", "a   ", {"a"}},
};

// Each case sets its expected list, then starts a child whose raw argument text is the case's
// line. A new ScopedVariable per iteration replaces the previous expectation. ASSERT stops the
// loop at the first child that fails to start.
TEST(CommandLine, ChildReceivesTheDocumentedSplitting)
{
    for (const auto& c : kSplitCases) {
        ScopedVariable expected(kExpectedArgumentsVariable, Joined(c.expected));
        StartedChild child(OwnProgramPath().c_str(), ChildCommandLine("CompareArguments", c.commandLine));
        ASSERT_TRUE(child.Started()) << c.what;
        EXPECT_EQ(0u, child.WaitForExitCode()) << c.what << ": " << c.commandLine;
    }
}

}  // namespace
