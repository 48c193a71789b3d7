// Writes the C++ source of the CP932 decode table (kCp932Table) to the file
// named by its argument, read off ICU's converter at build time so that no
// process has to.
//
//   make_decode_table OUT.cpp

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "core/text/cp932_table.h"

namespace {

template <typename T>
void Row(std::ostream& out, const T* values, size_t n) {
    out << "{";
    for (size_t i = 0; i < n; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s0x%X", i == 0 ? "" : ",",
                      static_cast<unsigned>(values[i]));
        out << buf;
        if (i % 16 == 15 && i + 1 < n) {
            out << "\n";
        }
    }
    out << "}";
}

template <typename T, size_t N>
void Rows(std::ostream& out, const T (&rows)[N]) {
    out << "{";
    for (size_t r = 0; r < N; ++r) {
        out << (r == 0 ? "" : ",\n");
        Row(out, rows[r], std::size(rows[r]));
    }
    out << "}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_decode_table OUT.cpp\n";
        return 2;
    }
    std::unique_ptr<qwd::Cp932Table> t = qwd::BuildCp932TableWithIcu();
    const std::string path = argv[1];
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << "// Made by make_decode_table at build time; do not edit.\n"
            << "#include \"core/text/cp932_table.h\"\n\n"
            << "namespace qwd {\n\n"
            << "const Cp932Table kCp932Table = {\n";
        Row(out, t->single, std::size(t->single));
        out << ",\n";
        Rows(out, t->pair);
        out << ",\n";
        Rows(out, t->pairTakesBoth);
        out << ",\n";
        Rows(out, t->twoBytes);
        out << ",\n";
        Row(out, t->encodings, std::size(t->encodings));
        out << ",\n";
        Rows(out, t->pairUtf8);
        out << "};\n\n}  // namespace qwd\n";
        out.flush();
        if (!out) {
            std::cerr << "make_decode_table: cannot write " << temp << "\n";
            return 1;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::cerr << "make_decode_table: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
