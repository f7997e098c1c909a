// Scrambles a plain INI file into PCONFIG.DCF form and back, and shows the
// values a reader sees. For fixtures and packaging; builds natively too.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/config_cipher.h"
#include "common/config_reader.h"

namespace {

// Exit code 2 marks wrong usage, as against 1 for a file that cannot be read or written.
int Usage() {
    std::fputs(
        "usage: dcftool encode PLAIN.INI OUT.DCF   scramble a plain INI file (line ends become CR LF)\n"
        "       dcftool decode IN.DCF OUT.INI      descramble to a plain INI file\n"
        "       dcftool show IN.DCF [SECTION]      print the values of a section (default All)\n",
        stderr);
    return 2;
}

// Appends the whole file in 4 KB blocks. An existing empty file gives true with nothing added, and
// a read error gives false after appending whatever was read before it.
bool ReadFile(const char* path, std::vector<std::uint8_t>* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::uint8_t block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) out->insert(out->end(), block, block + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteFile(const char* path, const std::vector<std::uint8_t>& data) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    // With no data nothing is written, but the file is still created or emptied. A failing fclose,
    // where buffered bytes get flushed, also counts as failure.
    const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// Readers end a line at a CR and drop the character after it, so every line
// end is written as CR LF: a bare LF would join two lines into one, and a lone
// CR would eat the first character of the next line.
std::vector<std::uint8_t> WithCrLf(const std::vector<std::uint8_t>& text, std::size_t* converted) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    *converted = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t c = text[i];
        // A CR LF pair is copied as it is and not counted; each lone CR or LF becomes CR LF and is
        // counted. For example "a\nb\r\rc" gives "a\r\nb\r\n\r\nc" with converted 3.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out.push_back('\r');
            out.push_back('\n');
            ++i;
        } else if (c == '\r' || c == '\n') {
            out.push_back('\r');
            out.push_back('\n');
            ++*converted;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// Runs one command on the file argv[2]: encode and decode write argv[3], show prints to standard
// output, and errors go to standard error.
int main(int argc, char** argv) {
    // The input file is read before the command is checked, so an unknown command with an
    // unreadable file reports the read failure.
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    std::vector<std::uint8_t> data;
    if (!ReadFile(argv[2], &data)) {
        std::fprintf(stderr, "dcftool: cannot read %s\n", argv[2]);
        return 1;
    }
    const ConfigCipher cipher;
    if (command == "encode" || command == "decode") {
        if (argc != 4) return Usage();
        if (command == "encode") {
            std::size_t converted = 0;
            data = WithCrLf(data, &converted);
            if (converted)
                std::fprintf(stderr, "dcftool: %u line ends of %s written as CR LF\n", static_cast<unsigned>(converted),
                             argv[2]);
            // The limit is checked after the conversion, since each converted line end adds a
            // byte.
            if (data.size() > ConfigReader::kMaxFileSize) {
                std::fprintf(stderr, "dcftool: %s would be %u bytes; readers take at most %u\n", argv[2],
                             static_cast<unsigned>(data.size()), static_cast<unsigned>(ConfigReader::kMaxFileSize));
                return 1;
            }
            // The buffer is scrambled in place, and that same buffer is then written.
            cipher.encodeBlock(data.data(), data.size());
        } else {
            // Decoding neither changes line ends nor checks the size.
            cipher.decodeBlock(data.data(), data.size());
        }
        if (!WriteFile(argv[3], data)) {
            std::fprintf(stderr, "dcftool: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (command == "show") {
        ConfigReader reader;
        if (!reader.loadBytes(data.data(), data.size())) {
            std::fprintf(stderr, "dcftool: %s is larger than %u bytes\n", argv[2],
                         static_cast<unsigned>(ConfigReader::kMaxFileSize));
            return 1;
        }
        // With no SECTION argument the All section is printed.
        const char* name = argc > 3 ? argv[3] : "All";
        const auto* section = reader.section(name);
        if (!section) {
            std::fprintf(stderr, "dcftool: no section [%s]\n", name);
            return 1;
        }
        // Each entry is printed as key=value in the order the section gives them.
        for (const auto& entry : *section) std::printf("%s=%s\n", entry.first.c_str(), entry.second.c_str());
        return 0;
    }
    return Usage();
}
