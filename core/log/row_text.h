#pragma once
// The text of one row of the article list: the options that shape it, and
// the row of a mail, of a board article in log order and in a tree.

#include <cstddef>
#include <string>

#include "core/log/log_model.h"

namespace qwd {

struct Settings;

// How rows look: the display options in force when a list was built (a list
// keeps them, so that changed settings apply from the next board selection).
struct RowFormat {
    bool board = false, number = false, writerID = false, writerName = false;
    bool tree = false;
    int treeViewLoc = 0;

    static RowFormat From(const Settings& s);
    bool HasPrefix() const { return board || number || writerID || writerName; }
};

// Row texts of the mailbox, of a board in log order and of a board as a tree
// (the indent is `depth` full-width spaces, placed as TreeViewLoc says).
std::string MailRowText(const Settings& s, const ArticleView& a);
std::string LogOrderRowText(const Settings& s, const ArticleView& a);
std::string TreeRowText(const Settings& s, const ArticleView& a, size_t depth);
std::string MailRowText(const Settings& s, const ArticleRec& a);
std::string LogOrderRowText(const Settings& s, const ArticleRec& a);
std::string TreeRowText(const Settings& s, const ArticleRec& a, size_t depth);

// The same rows appended to `out`, in a given format.
void AppendMailRow(std::string& out, const RowFormat& f, const ArticleView& a);
void AppendLogOrderRow(std::string& out, const RowFormat& f, const ArticleView& a);
void AppendTreeRow(std::string& out, const RowFormat& f, const ArticleView& a, size_t depth);

}  // namespace qwd
