#pragma once
// Qvt::CPrinTable: a printable name for each 7-bit character code. Control codes get their
// abbreviation in angle brackets ("<NUL>", "<ESC>", "<DEL>"); tab, line feed and carriage return
// stand for themselves, as do the printable codes 32 … 126.

namespace Qvt {

class CPrinTable {
public:
    static constexpr int kCodes = 128;
    // The longest name, "<NUL>", and its terminating zero.
    static constexpr int kNameSize = 6;

    constexpr CPrinTable() : names{}, entries{}
    {
        constexpr const char* controls[32] = {
            "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
            "<BS>",  "\t",    "\n",    "<VT>",  "<FF>",  "\r",    "<SO>",  "<SI>",
            "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
            "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>",
        };
        for (int code = 0; code < kCodes; ++code) {
            const char* name = code < 32 ? controls[code] : code == 127 ? "<DEL>" : nullptr;
            if (name != nullptr) {
                for (int i = 0; name[i] != 0; ++i)
                    names[code][i] = name[i];
            } else {
                names[code][0] = static_cast<char>(code);
            }
            entries[code] = names[code];
        }
    }

    // Code c's name, zero-terminated. [any thread]
    char names[kCodes][kNameSize];
    // Code c's entry in `names`. [any thread]
    const char* entries[kCodes];
};

} // namespace Qvt
