// Prints the policy table as JSON, one object per value, for the templates'
// check (package/policy/check_templates.py): the templates are checked
// against what the programs read, not against a copy of it.
#include <cstdio>
#include <string>

#include "common/policy_table.h"

namespace {

std::string EscapedKey() {
    std::string key;
    for (const char* c = policy::kKeyPath; *c; ++c) key += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
    return key;
}

}  // namespace

int main() {
    std::printf("{\"key\": \"%s\", \"values\": [\n", EscapedKey().c_str());
    for (std::size_t i = 0; i < policy::RowCount(); ++i) {
        const policy::Row& row = policy::Rows()[i];
        std::string allowed;
        for (std::size_t a = 0; a < row.allowedCount; ++a)
            allowed += (a ? ", " : "") + std::to_string(row.allowed[a]);
        std::printf("  {\"name\": \"%s\", \"type\": \"%s\", \"min\": %u, \"max\": %u, \"allowed\": [%s], "
                    "\"prefix\": \"%s\"}%s\n",
                    row.name, row.type == policy::Type::Number ? "REG_DWORD" : "REG_SZ",
                    static_cast<unsigned>(row.min), static_cast<unsigned>(row.max), allowed.c_str(),
                    row.prefix ? row.prefix : "", i + 1 < policy::RowCount() ? "," : "");
    }
    std::printf("]}\n");
    return 0;
}
