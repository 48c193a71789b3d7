/*
 * Writes a complete setup folder for an invented network: settings, net data and its tables, and a
 * raw log of generated articles. WriteSampleSetup looks for existing files first, then makes the
 * folders, writes the small files and ends with the raw log. LogMaker builds the log from
 * generators with fixed starts, so equal options give an equal log. Text is put together in memory
 * and encoded as CP932 when written, and a character that charset lacks makes the writing fail.
 * The headers LogMaker prints and the field rules in kNetData describe one format and have to
 * change together.
 */
#include "core/app/sample_setup.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text/chars.h"
#include "core/text/charset.h"
#include "core/text/durable_file.h"
#include "core/text/errno_text.h"
#include "core/text/text_file.h"

namespace qwd {
namespace {

namespace fs = std::filesystem;

// splitmix64: small, fast and the same everywhere (std distributions are not).
class Random {
  public:
    explicit Random(uint64_t start) : m_state(start) {}
    uint64_t Next() {
        // The state only moves on by a fixed step; the mixing below works on a copy. The sums and
        // products are meant to wrap at 64 bits.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n = 0 nothing is drawn, so the sequence does not move on.
    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
    // Chance(15) holds for the draws 0 to 14 out of 0 to 99.
    bool Chance(int percent) { return Below(100) < static_cast<size_t>(percent); }
    // `v` must not be empty: there is no element to refer to then.
    template <typename T>
    const T& Pick(const std::vector<T>& v) {
        return v[Below(v.size())];
    }

  private:
    uint64_t m_state;
};

struct Writer {
    // Eight characters, the length the ID rules in kNetData take.
    std::string id;
    std::string name;
};

struct Board {
    std::string id;
    std::string name;
    // Titles for new threads. A board in kBoards needs at least one, since Post picks from them.
    std::vector<std::string> topics;
};

// The first writer is the user who logs in at Start. Mail passes over this entry, while Post may
// draw it. The size of the table enters the draws, so adding a writer changes the generated log.
const std::vector<Writer> kWriters = {
    {"SMP00001", "オフ書き太郎"}, {"SMP01234", "山田太郎"},   {"SMP02345", "鈴木花子"},
    {"SMP03456", "ソフト屋"},     {"SMP04567", "表計算子"},   {"SMP05678", "十兵衛"},
    {"SMP06789", "能登の漁師"},   {"SMP07890", "ポチ"},       {"SMP08901", "夜更かし猫"},
    {"SMP09012", "旅ガラス"},     {"SMP10123", "ギター弾き"}, {"SMP11234", "シスオペ見習い"},
};

// The index of a board here is also its index in LogMaker's m_history and m_next.
const std::vector<Board> kBoards = {
    {"FREETALK",
     "雑談ボード",
     {"今日の出来事", "最近読んだ本", "週末の予定", "好きな食べ物", "夜更かしの友",
      "ソーダ水の思い出"}},
    {"PCHARDWR",
     "パソコン・ハード",
     {"新しいモデムの話", "メモリ増設", "ハードディスクの音", "９８とＡＴ互換機",
      "キーボードの表示ランプ"}},
    {"SOFTWARE",
     "ソフトウェア",
     {"表計算ソフトの使い方", "通信ソフトのマクロ", "エディタ談義", "ソート処理が遅い",
      "フリーソフト紹介"}},
    {"HOBBYCLB",
     "趣味の部屋",
     {"釣り日和", "切手の収集", "将棋の一局", "模型づくり", "ラジオ工作"}},
    {"TRAVEL01",
     "旅行・おでかけ",
     {"能登半島ひとり旅", "夜行列車", "温泉めぐり", "駅弁の楽しみ", "時刻表を読む"}},
    {"MUSICBOX",
     "音楽の広場",
     {"ギターの弦", "ＦＭ音源で作曲", "好きなアルバム", "ライブの感想", "十年ぶりの演奏会"}},
};
// A board of the board list that no article of the sample log uses.
const Board kQuietBoard = {"SYSOPNEW", "運営からのお知らせ", {}};

// The empty title gives a mail whose subject line ends right after its label.
const std::vector<std::string> kMailTitles = {
    "お元気ですか", "オフ会の件",   "先日のお礼", "ソフトをお送りします",
    "表の件で相談", "次回の集まり", "",
};

// In CP932 the second byte of 表, ソ, 能 and 十 is 5C, the same as a backslash, so these sentences put
// code that searches byte by byte to the test.
const std::vector<std::string> kSentences = {
    "こんばんは、今日も一日おつかれさまでした。",
    "先日の件ですが、ようやく結論が出ました。",
    "表にまとめてみると、思っていたより差は小さいようです。",
    "ソフトの設定を見直したら、あっさり動くようになりました。",
    "十年前の機械ですが、まだまだ現役で使えます。",
    "能書きはともかく、まずは試してみるのが一番ですね。",
    "詳しい方がいらっしゃったら教えてください。",
    "通信費が気になるので、オフラインで読んでいます。",
    "昨日は雨でしたが、今朝はきれいに晴れました。",
    "説明書の表記が分かりにくくて、少し迷いました。",
    "ソースを読んでみると、意外と素直な作りでした。",
    "皆さんのご意見をうかがえればうれしいです。",
    "ちなみに設定ファイルは C:\\COMM\\SETUP.INI にあります。",
    "値段は～３万円くらいでしょうか。",
    "次の週末には、もう一度挑戦してみるつもりです。",
    "ボードの皆さん、これからもよろしくお願いします。",
    "そういえば、駅前の本屋が閉店するそうです。",
    "秋葉原で部品を探してきました。",
    "なるほど、その手がありましたか。",
    "長くなりましたので、今日はこのへんで。",
};

// Pads with zeros on the left but never shortens: 12 at width 6 becomes "000012", and 1234567
// keeps its seven digits.
std::string Digits(long long n, int width) {
    std::string s = std::to_string(n);
    if (static_cast<int>(s.size()) < width) {
        s.insert(0, static_cast<size_t>(width - static_cast<int>(s.size())), '0');
    }
    return s;
}

// A line end of the files: CR LF.
void Line(std::string& out, std::string_view text) {
    out += text;
    out += "\r\n";
}

// Body lines of at most about 60 columns, one or two sentences each.
void Body(Random& rng, std::string& out, size_t lines) {
    for (size_t i = 0; i < lines; ++i) {
        std::string text = rng.Pick(kSentences);
        // Drawn even when it is not used, so each line takes exactly two draws.
        const std::string& more = rng.Pick(kSentences);
        // A sentence is not joined to itself, nor when the two would pass 62 columns; the second
        // is then dropped, not carried to the next line.
        if (more != text && TextWidth(text) + TextWidth(more) <= 62) {
            text += more;
        }
        Line(out, text);
    }
}

// Evenings of 40 articles each, one evening a day.
std::string Stamp(long long article) {
    // Articles come three minutes apart from 20:00, so the last of an evening is at 21:57. Article
    // 45 falls on day 1 at 1200 + 15 minutes and gives "96/01/02 20:15".
    long long day = article / 40;
    long long minutes = 20 * 60 + (article % 40) * 3;
    // Each month has 28 days here, so no date is invalid. The year is fixed: after 336 evenings,
    // or 13440 articles, the dates start over.
    int month = static_cast<int>(day / 28 % 12) + 1;
    int date = static_cast<int>(day % 28) + 1;
    return "96/" + Digits(month, 2) + "/" + Digits(date, 2) + " " + Digits(minutes / 60, 2) + ":" +
           Digits(minutes % 60, 2);
}

// What a later reply needs to know of an earlier article: its number and its title.
struct Posted {
    long long number;
    std::string title;
};

// Produces the log as a session in sequence: Start, then Article with k rising from 0, then
// Finish. It only appends to the caller's string, which may be emptied between calls. Article
// numbers, recent posts and the last board live in the object, so one LogMaker has to serve the
// whole log.
class LogMaker {
  public:
    explicit LogMaker(size_t bodyScale)
        : m_rng(19960401), m_text(19950101), m_bodyScale(bodyScale) {
        m_history.resize(kBoards.size());
        for (size_t b = 0; b < kBoards.size(); ++b) {
            // Each board counts on its own: the first starts at 1200, the second at 1550, the
            // third at 1900.
            m_next.push_back(1200 + static_cast<long long>(b) * 350);
        }
    }

    // Appends article `k` (from 0) and what scrolls by around it.
    void Article(size_t k, std::string& out) {
        if (k % 25 == 0) {
            Menu(out);
        }
        if (m_rng.Chance(15)) {
            Mail(k, out);
        } else {
            Post(k, out);
        }
        int ending = static_cast<int>(m_rng.Below(100));
        // Draws 0 to 59 give an end mark and a prompt, 60 to 84 the mark alone, and 85 to 99
        // neither. Both marks are endmark values in kNetData.
        if (ending < 60) {
            Line(out, m_rng.Chance(50) ? "＊＊＊ 以上 ＊＊＊" : "―― 記事の終わり ――");
            Line(out, "次の記事 (Enter:次 R:返信 Q:終了)? ");
        } else if (ending < 85) {
            Line(out, "＊＊＊ 以上 ＊＊＊");
        }
        // else: the next header follows directly.
    }

    // None of these lines begins with the mailheader or bbsheader text of kNetData.
    void Start(std::string& out) {
        Line(out, "ATDT 03-1234-5678");
        Line(out, "CONNECT 9600");
        Line(out, "サンプルネットへようこそ！");
        Line(out, "ID: SMP00001");
        Line(out, "パスワード: ********");
        Line(out, "前回の接続: 95/12/31 22:10");
    }

    void Finish(std::string& out) {
        Line(out, "コマンド (M:メール B:ボード Q:終了)? Q");
        Line(out, "ご利用ありがとうございました。接続時間 00:42:17");
        Line(out, "NO CARRIER");
    }

  private:
    // The first line and the one that closes the menu are the cutoutstart and cutoutend values in
    // kNetData. The command prompt comes after the closing line and so lies outside that pair.
    void Menu(std::string& out) {
        Line(out, "=== メニュー ===");
        Line(out, " M. 電子メールを読む");
        Line(out, " B. ボードを読む");
        Line(out, " W. ボードに書き込む");
        Line(out, " Q. 終了");
        Line(out, "=== メニュー終わり ===");
        Line(out, "コマンド (M:メール B:ボード Q:終了)? B");
    }

    // The sentences come from their own generator, so that a longer body
    // changes nothing else: the same articles, only longer.
    void Text(std::string& out) {
        // One draw gives 10 to 21 lines, whatever the scale; a scale of 3 makes that 30 to 63.
        // Multiplying after the draw keeps m_rng in step for every scale.
        size_t lines = 10 + m_rng.Below(12);
        Body(m_text, out, lines * m_bodyScale);
    }

    void Mail(size_t k, std::string& out) {
        // Starts at index 1, so the user never gets mail from himself.
        const Writer& w = kWriters[1 + m_rng.Below(kWriters.size() - 1)];
        ++m_mailNumber;
        // This line and the subject are the two header lines that maillines=2 announces. Labels,
        // spaces and the six digits must stay as the mail rules in kNetData expect them.
        Line(out, "■メール 番号:" + Digits(m_mailNumber, 6) + " " +
                      Stamp(static_cast<long long>(k)) + " 差出人:" + w.id + " " + w.name);
        Line(out, "件名:" + m_rng.Pick(kMailTitles));
        Line(out, "オフ書き太郎さん、こんにちは。" + w.name + "です。");
        Text(out);
        Line(out, w.name + " (" + w.id + ")");
    }

    void Post(size_t k, std::string& out) {
        size_t b = m_rng.Below(kBoards.size());
        const Board& board = kBoards[b];
        // The prompt appears only on a change of board. A mail in between does not count as one,
        // since Mail leaves m_lastBoard alone.
        if (b != m_lastBoard) {
            Line(out, "ボード名 (" + board.id + ")? " + board.id);
            Line(out, "《" + board.name + "》 未読があります。");
            m_lastBoard = b;
        }
        const Writer& w = m_rng.Pick(kWriters);
        long long number = m_next[b]++;
        std::vector<Posted>& history = m_history[b];
        std::string title = m_rng.Pick(board.topics);
        const Posted* answered = nullptr;
        // With no history yet, the chance is not drawn at all.
        if (!history.empty() && m_rng.Chance(35)) {
            // Picks one of the last eight posts: with 20 in the history, an index from 12 to 19.
            // The pointer goes into the vector, so it must not be used after the push_back below.
            answered =
                &history[history.size() - 1 - m_rng.Below(std::min<size_t>(history.size(), 8))];
            // A reply to a reply keeps its title, so "Re:" never piles up.
            title = StartsWith(answered->title, "Re:") ? answered->title : "Re:" + answered->title;
        }
        std::string header = "◆ボード:" + board.id + " 番号:" + Digits(number, 6) + " " +
                             Stamp(static_cast<long long>(k));
        if (answered != nullptr) {
            header += " 返信:" + Digits(answered->number, 6);
        }
        Line(out, header);
        Line(out, "発言者:" + w.id + " " + w.name);
        Line(out, "題名:" + title);
        if (answered != nullptr) {
            Line(out, "> " + m_rng.Pick(kSentences));
            Line(out, "> " + m_rng.Pick(kSentences));
            Line(out, "");
        }
        Text(out);
        if (m_rng.Chance(30)) {
            Line(out, "");
            Line(out, "-- " + w.name);
        }
        history.push_back({number, title});
        // Replies look back eight posts at most, so dropping the oldest changes no result and
        // keeps memory small in a long log.
        if (history.size() > 32) {
            history.erase(history.begin());
        }
    }

    Random m_rng;
    Random m_text;
    size_t m_bodyScale;
    std::vector<std::vector<Posted>> m_history;
    std::vector<long long> m_next;
    long long m_mailNumber = 0;
    // Equals no board index, so the first post always announces its board.
    size_t m_lastBoard = static_cast<size_t>(-1);
};

// The literals from here on carry their own CR LF, since WriteCp932 adds no line ends.
const char kIni[] =
    "[QWD.INI]\r\n"
    "VLeft=600\r\nVTop=600\r\nVWidth=10800\r\nVHeight=8400\r\n\r\n"
    "ELeft=11520\r\nETop=600\r\nEWidth=9600\r\nEHeight=8400\r\n\r\n"
    "[Files]\r\n"
    "NetDataFile=/SAMPLE.NET\r\n"
    "MiniHelpFile=QWD.txt\r\n"
    "BackUpDir=backup\r\n\r\n"
    "[OptionSet1]\r\n"
    "ChkBoardNumber=False\r\nChkArticleNumber=True\r\nChkWriterID=False\r\n"
    "ChkWriterName=True\r\nChkTreeView=True\r\nChkTreeViewLoc=BeforeTitle\r\n"
    "ArticleListRows=10\r\nChkBoardSkip=True\r\nChkNoBoardCut=False\r\n"
    "ChkSideKeyLock=False\r\nChkSideKeyWork=BoardSelect\r\n"
    "Command1=\r\nCommand2=\r\nCommand3=\r\nCommand4=\r\n"
    "CommandName1=\r\nCommandName2=\r\nCommandName3=\r\nCommandName4=\r\n\r\n"
    "[OptionSet2]\r\n"
    "FontName=ＭＳ 明朝\r\nFontSize=Middle\r\nChkFontBold=False\r\n"
    "ForeColor=&H80000008\r\nBackColor=&H80000005\r\n\r\n"
    "[OptionSet3]\r\n\r\n";

// The field rules fit the text LogMaker prints. In "発言者:SMP01234 山田太郎" the label has 4 characters
// and the ID 8, so the ID rule says 4,8 and the name, after one space, starts at 4 + 8 + 1 = 13.
// The leading 1 is the header's second line, counted from 0. A doubled backslash in the literal is
// a single one in the file.
const char kNetData[] =
    "サンプルネット ネットデータ\r\n"
    "; オフ書きツールＱＷＤ用、架空のネット「サンプルネット」の定義です。\r\n"
    "[System]\r\n"
    "boarddatafile=BOARD.DAT\r\n"
    "signaturefile=SIGN.DAT\r\n"
    "facemarkfile=FACE.DAT\r\n"
    "idlistfile=IDLIST.DAT\r\n"
    "logdir=log\r\n"
    "cutlogdir=cut\r\n"
    "viewlogfile=log\\VIEW.LOG\r\n"
    "editor=\r\n"
    "tmpdir=tmp\r\n"
    "upfilename=up\\UPLOAD.TXT\r\n"
    "mailfilename=up\\MAIL.TXT\r\n"
    "fixedlocation=64\r\n"
    "\r\n"
    "[MailArticle]\r\n"
    "; ■メール 番号:000012 96/04/01 21:34 差出人:SMP01234 山田太郎\r\n"
    "; 件名:お元気ですか\r\n"
    "mailheader=■メール \r\n"
    "maillines=2\r\n"
    "mailnumber=0,番号:,3,6\r\n"
    "mailwriterid=0,差出人:,4,8\r\n"
    "mailwriter=0,差出人:,13,0\r\n"
    "mailtitle=1,件名:,3,0\r\n"
    "\r\n"
    "[BBSArticle]\r\n"
    "; ◆ボード:FREETALK 番号:001234 96/04/01 21:34 返信:001230\r\n"
    "; 発言者:SMP01234 山田太郎\r\n"
    "; 題名:Re:新しいモデムの話\r\n"
    "bbsheader=◆ボード:\r\n"
    "bbslines=3\r\n"
    "bbsboardid=0,ボード:,4,8\r\n"
    "bbswnumber=0,番号:,3,6\r\n"
    "bbsresfrom=0,返信:,3,6\r\n"
    "bbswriterid=1,発言者:,4,8\r\n"
    "bbswriter=1,発言者:,13,0\r\n"
    "bbstitle=2,題名:,3,0\r\n"
    "\r\n"
    "[Etc]\r\n"
    "endmark=＊＊＊ 以上 ＊＊＊\r\n"
    "endmark=―― 記事の終わり ――\r\n"
    "titlecut=Re:\r\n"
    "titlecut=Ｒｅ：\r\n"
    "cutoutstart==== メニュー ===\r\n"
    "cutoutend==== メニュー終わり ===\r\n"
    "cutfileheader=SN\r\n"
    "referenceletter=> \r\n"
    "titlenothing=（無題）\r\n"
    "restitleheader=Re:$\r\n"
    "\r\n"
    "[DefaultMail]\r\n"
    "mailedit=MAIL \\i~件名:\\t~\\hさんへ\r\n"
    "mailresponce=MAIL \\i~件名:\\t\r\n"
    "mailsignature=メール用\r\n"
    "mailbottom=/EX\r\n"
    "\r\n"
    "[DefaultBBS]\r\n"
    "defaultedit=WRITE \\b~題名:\\t\r\n"
    "defaultresponce=WRITE \\b RES:\\n~題名:\\t~\\h(\\i)さんの発言 \\n への返信です。\r\n"
    "defaultsignature=autochange\r\n"
    "defaultbottom=/EX\r\n"
    "\r\n"
    "[FREETALK]\r\n"
    "editcode=WRITE FREETALK~題名:\\t~（雑談ボードへの書き込み）\r\n"
    "responcecode=WRITE FREETALK RES:\\n~題名:\\t~\\hさん、こんばんは。\r\n"
    "signature=雑談用\r\n"
    "bottomcode=/EX\r\n"
    "\r\n"
    "[SOFTWARE]\r\n"
    "editcode=WRITE SOFTWARE~題名:【質問】\\t\r\n"
    "responcecode=WRITE SOFTWARE RES:\\n~題名:\\t~>> \\i \\h さんの #\\n\r\n"
    "signature=通常\r\n"
    "bottomcode=/EX~SOFTWARE\r\n"
    "\r\n"
    "[MUSICBOX]\r\n"
    "editcode=WRITE MUSICBOX~題名:♪\\t\r\n"
    "responcecode=WRITE MUSICBOX RES:\\n~題名:\\t\r\n"
    "signature=音楽用\r\n"
    "bottomcode=/EX\r\n";

// The signature names given in kNetData, such as 雑談用 and メール用, must appear here with the same
// spelling.
const char kSignatures[] =
    "; サンプルネット用の署名。@@ の付いた署名は autochange で選ばれます。\r\n"
    "@通常\r\n"
    "――――――――――――――――――――\r\n"
    "  オフ書き太郎 (SMP00001)\r\n"
    "@@雑談用\r\n"
    "  今日も元気な オフ書き太郎 でした。\r\n"
    "@@音楽用\r\n"
    "  ♪ オフ書き太郎 (SMP00001) ♪\r\n"
    "@@ソフト屋さん向け\r\n"
    "  表もソースも大好き オフ書き太郎\r\n"
    "@メール用\r\n"
    "――\r\n"
    "オフ書き太郎 (SMP00001)\r\n";

const char kFacemarks[] =
    "nF01=(^_^)\r\n"
    "nF02=(^^;\r\n"
    "nF03=(T_T)\r\n"
    "nF04=(^o^)/\r\n"
    "nF05=m(_ _)m\r\n"
    "nF06=(-_-)zzz\r\n"
    "nF07=(*^_^*)\r\n"
    "nF08=(@_@)\r\n"
    "nF09=(^_-)-☆\r\n"
    "nF10=ｍ（＿＿）ｍ\r\n"
    "sF01=よろしくお願いします。\r\n"
    "sF02=ありがとうございました。\r\n"
    "sF03=こんばんは。\r\n"
    "sF04=おつかれさまです。\r\n"
    "sF05=失礼しました。\r\n"
    "cF01=オフ書き太郎\r\n"
    "cF02=SMP00001\r\n"
    "cF03=サンプルネット\r\n";

// IDs and names are taken from kWriters, so these notes belong to writers who can turn up in the
// log.
const char kIdList[] =
    "; 発言者のＩＤメモ\r\n"
    "SMP01234=山田太郎\r\n"
    "雑談ボードの常連さん\r\n"
    "\r\n"
    "SMP03456=ソフト屋\r\n"
    "表計算ソフトに詳しい\r\n"
    "\r\n"
    "SMP11234=シスオペ見習い\r\n"
    "困ったときの相談先\r\n";

const char kHelp[] =
    "オフ書きツール ＱＷＤ サンプル設定\r\n"
    "\r\n"
    "この設定は架空のネット「サンプルネット」のものです。\r\n"
    "log\\RAW.LOG が通信ソフトの記録した生ログ、log\\VIEW.LOG がカット後のビューログ、\r\n"
    "cut フォルダにボードごとのカットログ、up フォルダにアップロードファイルができます。\r\n";

// Built from the same table as the article headers, so that the board IDs in both agree.
std::string BoardData() {
    std::string out = "; サンプルネット ボード一覧 (ボードID=ボード名)\r\n[Boards]\r\n";
    for (const Board& b : kBoards) {
        Line(out, b.id + "=" + b.name);
    }
    Line(out, kQuietBoard.id + "=" + kQuietBoard.name);
    return out;
}

// Written to a temporary file and renamed, so a replaced file is never half.
bool WriteCp932(const fs::path& path, std::string_view text) {
    EncodeResult e = Encode(text, Charset::Cp932);
    // Text that cannot be encoded stops here, before the file on disk is touched.
    return e.ok && WriteFileAtomic(path.string(), e.bytes);
}

// Writes straight to the final path, so an old log is emptied as soon as the file opens. The text
// goes out in blocks of about 1 MiB, which keeps memory from growing with the number of articles.
bool WriteRawLog(const fs::path& path, size_t articles, size_t bodyScale) {
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    LogMaker maker(bodyScale);
    std::string text;
    bool ok = true;
    auto flush = [&] {
        EncodeResult e = Encode(text, Charset::Cp932);
        // Once a block has failed, `ok` stays false and nothing more is written. Blocks end
        // between articles, so no character is split when encoded.
        ok = ok && e.ok && std::fwrite(e.bytes.data(), 1, e.bytes.size(), f) == e.bytes.size();
        text.clear();
    };
    maker.Start(text);
    for (size_t k = 0; k < articles; ++k) {
        maker.Article(k, text);
        if (text.size() >= (1 << 20)) {
            flush();
        }
    }
    maker.Finish(text);
    flush();
    // Closing comes first in the test: the file is closed even after a failure, and an error in
    // writing the last buffered bytes counts too.
    return std::fclose(f) == 0 && ok;
}

constexpr const char* kRawLog = "log/RAW.LOG";
// The ID list holds the user's own notes as soon as it is used.
constexpr const char* kIdListName = "IDLIST.DAT";

struct File {
    const char* name;
    std::string text;
};

std::vector<File> SampleFiles(bool helpText) {
    std::vector<File> files = {
        {"QWD.INI", kIni},         {"SAMPLE.NET", kNetData}, {"BOARD.DAT", BoardData()},
        {"SIGN.DAT", kSignatures}, {"FACE.DAT", kFacemarks}, {kIdListName, kIdList},
    };
    if (helpText) {
        files.push_back({"QWD.txt", kHelp});
    }
    return files;
}

bool Exists(const fs::path& p) {
    // The link itself is looked at, not its target, so a link that leads nowhere still counts as
    // existing. An entry that cannot be examined counts as absent.
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

}  // namespace

SampleResult WriteSampleSetup(const std::string& dir, const SampleOptions& options) {
    SampleResult result;
    const fs::path root(dir);
    std::vector<File> files = SampleFiles(options.helpText);
    std::vector<fs::path> paths;
    for (const File& f : files) {
        paths.push_back(root / f.name);
    }
    // Has no entry in `files`, so `paths` is one longer; up to that last place, both share their
    // indexes.
    paths.push_back(root / kRawLog);

    // Everything is looked at before anything is written.
    std::vector<bool> keep(paths.size(), false);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!Exists(paths[i])) {
            continue;
        }
        result.existing.push_back(paths[i].string());
        // Even with `force` the ID list is not replaced. The index test keeps the raw log, the
        // last path, from reading past the end of `files`.
        if (options.force && i < files.size() && std::string_view(files[i].name) == kIdListName) {
            keep[i] = true;
            result.kept.push_back(paths[i].string());
        }
    }
    // A single existing file refuses the whole setup, and not even a folder has been made by then.
    if (!result.existing.empty() && !options.force) {
        result.status = SampleResult::Status::Exists;
        return result;
    }
    // Set ahead of the work, so that every early return below reports a failure.
    result.status = SampleResult::Status::Failed;
    std::error_code ec;
    // The folders that kNetData and kIni name. A folder that is already there is no error, and
    // "log" must exist before the raw log is written.
    for (const char* sub : {"log", "cut", "up", "tmp", "backup"}) {
        fs::create_directories(root / sub, ec);
        if (ec) {
            result.error = (root / sub).string() + ": " + ErrnoText(ec.value());
            return result;
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!keep[i] && !WriteCp932(paths[i], files[i].text)) {
            result.error = paths[i].string() + ": cannot be written";
            return result;
        }
    }
    const fs::path raw = root / kRawLog;
    // Comes last: if it fails, the folders and the small files are already in place and stay
    // there.
    if (!WriteRawLog(raw, options.articles, options.bodyScale)) {
        result.error = raw.string() + ": cannot be written";
        return result;
    }
    result.status = SampleResult::Status::Written;
    return result;
}

}  // namespace qwd
