/*
 * Maps errno values to Japanese phrases that fit inside a longer message; values with the same
 * meaning for the user share one phrase.
 */
#include "core/text/errno_text.h"

#include <cerrno>

namespace qwd {

std::string ErrnoText(int err) {
    switch (err) {
        case ENOSPC:
            return "ディスクの空きがありません";
        case EDQUOT:
            return "ディスクの使用量の上限を超えました";
        case EROFS:
            return "読み取り専用のファイルシステムです";
        case EACCES:
        case EPERM:
            return "書き込みが許可されていません";
        // Creating a file fails with ENOENT when a folder on its path is missing, hence the
        // wording about the folder.
        case ENOENT:
        case ENOTDIR:
            return "フォルダがありません";
        // open with O_NOFOLLOW gives ELOOP when the last name is a link.
        case ELOOP:
            return "シンボリックリンクです";
        case EIO:
            return "入出力エラーです";
        case EISDIR:
            return "フォルダです";
        case ENXIO:
        case ENODEV:
            return "読み書きできる相手のないFIFOかデバイスです";
        case EBUSY:
        case ETXTBSY:
            return "ほかのプログラムが使用中です";
        case EFBIG:
            return "ファイルが大きすぎます";
        case ENAMETOOLONG:
            return "名前が長すぎます";
        case EMFILE:
        case ENFILE:
            return "開いているファイルが多すぎます";
        case ENOMEM:
            return "メモリが足りません";
        case EEXIST:
            return "同じ名前のファイルがすでにあります";
        case EBADF:
            return "閉じられています";
        case EPIPE:
            return "読み手のいないパイプです";
        // Unlisted values keep their number, so 200 gives "エラー番号 200 です".
        default:
            return "エラー番号 " + std::to_string(err) + " です";
    }
}

}  // namespace qwd
