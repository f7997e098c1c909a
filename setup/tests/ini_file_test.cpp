/*
 * Tests CIniFile and CTCharStream against real files in a scratch folder. Each test writes bytes,
 * loads them with SetFileName, which parses at once and throws COvIniFileException on any failure,
 * and then checks sections and lines or saves and reads the bytes back. RoundTrip and LoadFailure
 * wrap those two paths. The cases fix the format written on save (CRLF line ends, trimmed headers,
 * UTF-16 kept as UTF-16), the lookup rules, every field of the load and save exceptions, and how
 * ReadLine reports a line too long for the buffer it is given.
 */
#include "setup/core/ini_file.h"

#include <gtest/gtest.h>

#include "setup/core/tchar_stream.h"
#include "test_files.h"

namespace {

// gtest builds a new fixture for each test, so every test gets its own scratch_ folder, and names
// such as "bad.ini" never carry over between tests.
class IniFileTest : public ::testing::Test {
protected:
    // Loads bytes from a file and saves them back; answers what was written.
    std::string RoundTrip(const std::string& bytes) {
        // A new object each call, so the bytes come only from this file's load and nothing is left
        // over from an earlier round.
        CIniFile ini;
        // SetFileName both records the path and parses the file; Save then writes to that same
        // path, overwriting the input.
        ini.SetFileName(scratch_.Write("round.ini", bytes));
        ini.Save();
        return scratch_.Read("round.ini");
    }
    // Loads bytes that must fail; answers the exception.
    COvIniFileException LoadFailure(const std::string& bytes, CIniFile& ini) {
        try {
            ini.SetFileName(scratch_.Write("bad.ini", bytes));
        } catch (const COvIniFileException& e) {
            return e;
        }
        // Reached only when SetFileName returned normally; the failure is recorded and an empty
        // exception is returned so the caller's field checks also fail visibly.
        ADD_FAILURE() << "loaded: " << bytes;
        return COvIniFileException(0, 0, "");
    }

    ScratchFolder scratch_;
};

TEST_F(IniFileTest, WritesBackWhatItRead) {
    // 5000 characters is far beyond the 1024-character first buffer the edge cases describe, so
    // the line must be read again into a larger buffer.
    const std::string longLine = "[Long]\r\nKey=" + std::string(5000, 'x') + "\r\n";
    // Lines of 1023 and 1024 characters: the first fits the reader's first
    // buffer with its terminator, the second is read again into a larger one.
    const std::string edgeLines = "[Edge]\r\nA=" + std::string(1021, 'a') + "\r\nB=" + std::string(1022, 'b') +
                                  "\r\n" + std::string(1023, ';') + "\r\n";
    // Notable expectations: LF ends come back as CRLF with a final CRLF added; a header loses its
    // spaces and any text after "]"; lines under a repeated header join the first section of that
    // name, while the repeat is written back as an empty section at the end; and UTF-16 input is
    // saved as UTF-16.
    const struct {
        const char* what;
        std::string in;
        std::string out;  // empty: the same bytes
    } cases[] = {
        {"layout",
         "; before any header\r\nloose = 1\r\n\r\n[Main]\r\n  Key  =  value  \r\n; comment\r\n"
         "free text\r\n\t\r\n;~^#42 marker\r\n[Other]\r\nA=B=C\r\n=starts with equals\r\n\"q=1\"\r\n",
         ""},
        {"a 5000-character line", longLine, ""},
        {"stray carriage return kept", "a=1\rb\r\n\r\r\n", ""},
        {"LF line ends and no final line end", "[S]\na=1\nb=2", "[S]\r\na=1\r\nb=2\r\n"},
        {"header trimmed, tail dropped", "  [ Rename ] tail\r\nNUL=C:\\X\r\n", "[Rename]\r\nNUL=C:\\X\r\n"},
        {"repeated header: lines join the first",
         "[A]\r\nx=1\r\n[B]\r\nb=1\r\n[A]\r\ny=2\r\n", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nb=1\r\n[A]\r\n"},
        {"empty file", "", ""},
        {"UTF-16", Utf16("; c\r\n[S]\r\n K = V \r\n"), ""},
        {"UTF-16 long line", Utf16(longLine), ""},
        {"lines at the buffer's size", edgeLines, ""},
        {"UTF-16 lines at the buffer's size", Utf16(edgeLines), ""},
        {"UTF-16 without final line end", Utf16("[S]\r\nK=V"), Utf16("[S]\r\nK=V\r\n")},
        {"UTF-16 mark only", Utf16(""), ""},
    };
    for (const auto& c : cases) {
        // An empty out means the file must come back byte for byte.
        EXPECT_EQ(c.out.empty() ? c.in : c.out, RoundTrip(c.in)) << c.what;
    }
}

TEST_F(IniFileTest, ReadsSectionsKeysAndFreeLines) {
    CIniFile ini;
    ini.SetFileName(scratch_.Write("a.ini",
                                   "top\r\n[Main]\r\n  Key  =  value  \r\nKey=second\r\n; note\r\n;~^#1234x\r\n"
                                   "say \"a=b\"\r\n[main]\r\n"));
    // Plain single-byte text with no UTF-16 mark loads as non-Unicode.
    EXPECT_FALSE(ini.IsUnicode());
    // The marker comes from the ";~^#1234x" comment line: its digits give 1234, and the trailing
    // "x" does not stop the match.
    EXPECT_EQ(1234u, ini.GetMarkerNumber());
    ASSERT_EQ(3u, ini.GetSectionCount());

    IniSection* section = nullptr;
    ASSERT_TRUE(ini.GetSectionAt(0, &section));
    EXPECT_EQ(CIniFile::kUnnamedSection, section->GetName());
    ASSERT_TRUE(ini.GetSectionAt(1, &section));
    EXPECT_EQ(CIniFile::kUnnamedSection, section->GetName());
    ASSERT_TRUE(ini.GetSectionAt(3, &section));
    EXPECT_EQ("main", section->GetName());
    EXPECT_FALSE(ini.GetSectionAt(4, &section));
    EXPECT_FALSE(ini.GetSectionAt(-1, &section));
    // Here "[main]" forms a section of its own apart from "[Main]", which is why the file has
    // three sections.
    EXPECT_FALSE(ini.GetSection("MAIN", &section));  // names match case and all

    // The requested name is trimmed before comparing, so " Main " finds "Main".
    ASSERT_TRUE(ini.GetSection(" Main ", &section));
    std::string value;
    // Keys are compared trimmed on both sides: "\tKey " matches the stored "  Key  ", while the
    // value keeps its spaces.
    ASSERT_TRUE(section->GetValue("\tKey ", value));
    EXPECT_EQ("  value  ", value);  // first match, untrimmed
    EXPECT_FALSE(section->GetValue("say \"a", value));  // a quote before "=": a free line

    const auto& lines = section->GetLines();
    // Main's five lines are the two Key lines, "; note", the marker comment and the quoted free
    // line; "[main]" starts the next section, so its header is not among them.
    ASSERT_EQ(5u, lines.size());
    // GetKey returns the key as written, spaces included.
    EXPECT_EQ("  Key  ", lines[0].GetKey());
    EXPECT_FALSE(lines[2].IsKeyLine());
    // For a free line, GetValue holds the whole text of the line.
    EXPECT_EQ("; note", lines[2].GetValue());

    std::string text = "unchanged";
    EXPECT_TRUE(section->GetLineValue(0, text));
    EXPECT_EQ("  value  ", text);
    EXPECT_TRUE(section->GetLineValue(2, text));
    EXPECT_EQ("second", text);
    text = "unchanged";
    // An index out of range returns false and leaves the output string as it was, which the next
    // check confirms.
    EXPECT_FALSE(section->GetLineValue(6, text));
    EXPECT_FALSE(section->GetLineValue(-1, text));
    EXPECT_EQ("unchanged", text);
}

TEST_F(IniFileTest, EditsAreSaved) {
    CIniFile ini;
    ini.SetFileName(scratch_.Write("edit.ini", "[Main]\r\nA=1\r\nB=2\r\nA=3\r\n; c\r\n"));
    IniSection* main = nullptr;
    ASSERT_TRUE(ini.GetSection("Main", &main));
    // AddKeyValue appends even when the key already exists, so a section can hold the same key
    // twice.
    main->AddKeyValue("A", "4");  // a repeated key: lookups keep finding the first
    std::string value;
    ASSERT_TRUE(main->GetValue("A", value));
    EXPECT_EQ("1", value);
    // RemoveKey trims its argument and removes only the first matching line, so "A=3" becomes the
    // first match.
    EXPECT_TRUE(main->RemoveKey(" A"));
    ASSERT_TRUE(main->GetValue("A", value));
    EXPECT_EQ("3", value);  // the next line with that key
    // After the removal the lines are B=2, A=3, A=4 and "; c", so index 2 is now the comment that
    // was third.
    EXPECT_TRUE(main->RemoveLineAt(2));  // "; c"
    EXPECT_FALSE(main->RemoveLineAt(9));
    EXPECT_FALSE(main->RemoveKey("Missing"));
    main->AddLine("; added");

    // The new section is appended after Main, and Save writes sections in that order.
    IniSection* rename = ini.AddSection("Rename");
    rename->AddKeyValue("NUL", "C:\\OLD.TMP");
    ini.Save();
    EXPECT_EQ("[Main]\r\nB=2\r\nA=3\r\nA=4\r\n; added\r\n[Rename]\r\nNUL=C:\\OLD.TMP\r\n", scratch_.Read("edit.ini"));

    // With no sections left, Save writes an empty file rather than keeping the old bytes.
    ini.RemoveAll();
    EXPECT_FALSE(ini.GetSectionAt(0, &main));
    ini.Save();
    EXPECT_EQ("", scratch_.Read("edit.ini"));
}

// Every parse failure has category 4 and code 13. lineNumber counts from zero ("[]" is the third
// line, so 2), and section names the section in force at that line, or kUnnamedSection before any
// header.
TEST_F(IniFileTest, EveryLoadFailureNamesItsPlace) {
    const struct {
        std::string in;
        const char* message;
        long lineNumber;
        const char* section;
        const char* line;
    } cases[] = {
        {"[Good]\r\nk=1\r\n[]\r\n", "Improperly formed section name.", 2, "Good", "[]"},
        {"[open\r\n", "Improperly formed section name.", 0, CIniFile::kUnnamedSection, "[open"},
        {"[ ]\r\n", "Improperly formed section name.", 0, CIniFile::kUnnamedSection, "[ ]"},
        {"[S]\r\n[a;b]\r\n", "Illegal character(s) in section name.", 1, "S", "[a;b]"},
        {"[S]\r\n[a\tb]\r\n", "Illegal character(s) in section name.", 1, "S", "[a\tb]"},
        {"[S]\r\nk[1]=x\r\n", "Illegal character(s) in key name.", 1, "S", "k[1]=x"},
    };
    for (const auto& c : cases) {
        CIniFile ini;
        const COvIniFileException e = LoadFailure(c.in, ini);
        EXPECT_EQ(c.message, e.GetMessage()) << c.in;
        EXPECT_EQ(4, e.GetCategory()) << c.in;
        EXPECT_EQ(13u, e.GetErrorCode()) << c.in;
        EXPECT_EQ(c.lineNumber, e.GetLineNumber()) << c.in;
        EXPECT_EQ(c.section, e.GetSection()) << c.in;
        EXPECT_EQ(c.line, e.GetLine()) << c.in;
        EXPECT_EQ(scratch_.Path("bad.ini"), e.GetFileName());
        EXPECT_EQ(0, e.GetSecondNumber());
        // A failed load clears both the file name and the sections, so the object is left as if
        // never loaded.
        EXPECT_EQ("", ini.GetFileName());  // nothing stays loaded
        EXPECT_EQ(0u, ini.GetSectionCount());
    }
}

// A UTF-16 character with no single-byte form fails the read itself rather than being replaced,
// and the error names the line (1) and its section.
TEST_F(IniFileTest, UnconvertibleUtf16FailsTheRead) {
    CIniFile ini;
    std::string bytes = Utf16("[S]\r\nK=");
    bytes += std::string("\x2D\x4E", 2);  // U+4E2D: no single-byte form
    // The line end is appended without a second byte order mark, presumably the meaning of false,
    // so it continues the same stream.
    bytes += Utf16("\r\n", false);
    const COvIniFileException e = LoadFailure(bytes, ini);
    EXPECT_EQ("Failed to read line from file:" + scratch_.Path("bad.ini"), e.GetMessage());
    EXPECT_EQ(4, e.GetCategory());
    EXPECT_EQ(13u, e.GetErrorCode());
    EXPECT_EQ(1, e.GetLineNumber());
    EXPECT_EQ("S", e.GetSection());
}

// Opening a file that does not exist gives code 2; an empty name gives code 123, with category 5
// from SetFileName and 4 from Save.
TEST_F(IniFileTest, MissingFileAndMissingName) {
    CIniFile ini;
    const std::string missing = scratch_.Path("missing.ini");
    try {
        ini.SetFileName(missing);
        ADD_FAILURE();
    } catch (const COvIniFileException& e) {
        EXPECT_EQ("Call to CTCharStream::OpenStream( " + missing + " ) failed.", e.GetMessage());
        EXPECT_EQ(4, e.GetCategory());
        EXPECT_EQ(2u, e.GetErrorCode());  // file not found
        EXPECT_EQ(missing, e.GetFileName());
    }
    // The failed open keeps no name, so the Save in the loop also fails with "not initialized".
    EXPECT_EQ("", ini.GetFileName());

    const struct {
        bool save;
        int category;
    } cases[] = {{false, 5}, {true, 4}};
    for (const auto& c : cases) {
        try {
            if (c.save)
                ini.Save();
            else
                ini.SetFileName("");
            ADD_FAILURE();
        } catch (const COvIniFileException& e) {
            EXPECT_EQ("The filename member of CIniFile has not been initialized.", e.GetMessage());
            EXPECT_EQ(c.category, e.GetCategory());
            EXPECT_EQ(123u, e.GetErrorCode());
        }
    }
}

// Save opens its output only when it writes, so replacing the file with a folder after loading
// makes the open fail with category 5 and a nonzero system code.
TEST_F(IniFileTest, SaveFailures) {
    CIniFile ini;
    const std::string path = scratch_.Write("gone.ini", "[S]\r\nK=V\r\n");
    ini.SetFileName(path);
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // a folder cannot be opened as the file
    try {
        ini.Save();
        ADD_FAILURE();
    } catch (const COvIniFileException& e) {
        EXPECT_EQ("Failed to open the output stream", e.GetMessage());
        EXPECT_EQ(5, e.GetCategory());
        EXPECT_NE(0u, e.GetErrorCode());
    }
#ifndef _WIN32
    // Natively the C locale has no form for byte 0xE9, so a UTF-16 save of it
    // must fail loudly rather than write a cut file: the file keeps every
    // section it had.
    const std::string before = Utf16("[S]\r\nA=1\r\n[T]\r\nB=2\r\n");
    CIniFile wide;
    wide.SetFileName(scratch_.Write("wide.ini", before));
    IniSection* section = nullptr;
    ASSERT_TRUE(wide.GetSection("S", &section));
    section->AddKeyValue("K", "caf\xE9");
    try {
        wide.Save();
        ADD_FAILURE();
    } catch (const COvIniFileException& e) {
        EXPECT_EQ("Failed to write line to file:" + scratch_.Path("wide.ini"), e.GetMessage());
        EXPECT_EQ(13u, e.GetErrorCode());
        EXPECT_EQ("K=caf\xE9", e.GetLine());
        EXPECT_EQ("S", e.GetSection());
        EXPECT_EQ(2, e.GetLineNumber());
    }
    // A failed UTF-16 save leaves the old bytes in place, including section T, which comes after
    // the line that failed.
    EXPECT_EQ(before, scratch_.Read("wide.ini"));
#endif
}

// ReadLine takes the buffer's capacity in size and returns the line's length there. When the line
// plus its terminator do not fit, it returns false with the needed length, leaves LastError at 0
// and copies nothing. At the end of the file it returns false with size -1.
TEST_F(IniFileTest, ReadLineNeverWritesPastTheSizeGiven) {
    for (const bool unicode : {false, true}) {
        const std::string text = std::string(1023, 'a') + "\r\n" + std::string(1024, 'b') + "\r\n";
        const std::string path = scratch_.Write("edge.ini", unicode ? Utf16(text) : text);
        CTCharStream stream;
        ASSERT_TRUE(stream.OpenStream(path, CTCharStream::kModeRead));
        std::vector<char> buffer(1025, '#');  // one guard character past the 1024 offered
        unsigned long marker = 0;

        // 1023 characters plus the terminator fill exactly 1024, so the first line fits.
        long size = 1024;
        ASSERT_TRUE(stream.ReadLine(buffer.data(), size, marker)) << unicode;
        EXPECT_EQ(1023, size);
        EXPECT_EQ(std::string(1023, 'a'), std::string(buffer.data()));

        std::fill(buffer.begin(), buffer.end(), '#');
        size = 1024;
        EXPECT_FALSE(stream.ReadLine(buffer.data(), size, marker)) << unicode;
        EXPECT_EQ(1024, size);  // the length: read it again with room for 1025
        EXPECT_EQ(0u, stream.LastError());
        EXPECT_EQ(std::string(1025, '#'), std::string(buffer.begin(), buffer.end()));  // nothing copied

        // 1025 gives room for the 1024 characters reported plus the terminator, so the same line
        // is now read in full.
        size = 1025;
        ASSERT_TRUE(stream.ReadLine(buffer.data(), size, marker)) << unicode;
        EXPECT_EQ(std::string(1024, 'b'), std::string(buffer.data(), static_cast<std::size_t>(size)));
        size = 1025;
        EXPECT_FALSE(stream.ReadLine(buffer.data(), size, marker));
        EXPECT_EQ(-1, size);  // the end
    }
}

}  // namespace
