#pragma once
// A second network beside the sample setup, as a user adds one: its own net
// data, boards, templates, signature and folders (all under "hk"), headers
// with fixed columns that pad the board IDs, and QWD.INI listing it first
// with the name pattern "HK" and the sample last as the catch-all.

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace qwd::test {

inline const char kHaikuNetData[] =
    "ハイクネット ネットデータ\r\n"
    "[System]\r\n"
    "boarddatafile=hk\\BOARD.DAT\r\n"
    "signaturefile=hk\\SIGN.DAT\r\n"
    "facemarkfile=hk\\FACE.DAT\r\n"
    "idlistfile=IDLIST.DAT\r\n"
    "logdir=hk\\log\r\n"
    "cutlogdir=hk\\cut\r\n"
    "viewlogfile=hk\\log\\HKVIEW.LOG\r\n"
    "editor=\r\n"
    "tmpdir=tmp\r\n"
    "upfilename=hk\\up\\HKUP.TXT\r\n"
    "mailfilename=hk\\up\\HKMAIL.TXT\r\n"
    "[MailArticle]\r\n"
    "mailheader=＃メール \r\n"
    "maillines=2\r\n"
    "mailnumber=0,No.,3,4\r\n"
    "mailwriterid=0,From:,5,7\r\n"
    "mailtitle=1,件名:,3,0\r\n"
    "[BBSArticle]\r\n"
    "bbsheader=ボード:\r\n"
    "bbslines=3\r\n"
    "bbsboardid=0,ボード:,4,8\r\n"
    "bbswnumber=0,番号:,3,6\r\n"
    "bbsresfrom=0,RE:,3,6\r\n"
    "bbswriterid=1,ID:,3,7\r\n"
    "bbswriter=1,名前:,3,0\r\n"
    "bbstitle=2,題:,2,0\r\n"
    "[Etc]\r\n"
    "endmark=----\r\n"
    "cutoutstart=>>MENU\r\n"
    "cutoutend=<<MENU\r\n"
    "cutfileheader=MD\r\n"
    "referenceletter=| \r\n"
    "titlenothing=（無題）\r\n"
    "restitleheader=Re:$\r\n"
    "[DefaultMail]\r\n"
    "mailedit=SEND \\i~件名:\\t\r\n"
    "mailresponce=SEND \\i~件名:\\t\r\n"
    "mailsignature=俳号\r\n"
    "mailbottom=.\r\n"
    "[DefaultBBS]\r\n"
    "defaultedit=POST \\b~TITLE:\\t\r\n"
    "defaultresponce=POST \\b RE:\\n~TITLE:\\t\r\n"
    "defaultsignature=俳号\r\n"
    "defaultbottom=.\r\n"
    "[HAIKU]\r\n"
    "editcode=POST HAIKU~TITLE:\\t~（句の板へ）\r\n"
    "responcecode=POST HAIKU RE:\\n~TITLE:\\t\r\n"
    "signature=俳号\r\n"
    "bottomcode=.\r\n";

// Two boards; the second network's raw log has one mail, two HAIKU
// articles (padded with ASCII blanks) and one TANKA article (padded with
// ideographic and ASCII blanks).
inline const std::vector<std::string> kHaikuLog = {
    "ATZ",
    "＃メール No.0001 From:HK00002",
    "件名:句会のお知らせ",
    "来週は句会です",
    "----",
    "ボード:HAIKU   番号:000001",
    "ID:HK00001 名前:芭蕉",
    "題:古池",
    "古池や蛙飛び込む水の音",
    "----",
    "ボード:HAIKU   番号:000002 RE:000001",
    "ID:HK00003 名前:蕪村",
    "題:Re:古池",
    "春の海終日のたりのたりかな",
    "----",
    "ボード:TANKA　　 番号:000001",
    "ID:HK00004 名前:貫之",
    "題:桜",
    "ひさかたの光のどけき",
    "----",
};

// Adds the second network to the sample setup in `home` (made by qwdtool
// sample) and returns the path of its raw log, hk/log/HK0101.LOG.
inline std::string AddSecondNetwork(const std::string& home) {
    namespace fs = std::filesystem;
    for (const char* d : {"hk/log", "hk/cut", "hk/up"}) {
        fs::create_directories(fs::path(home) / d);
    }
    auto write = [&](const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((home + "/" + name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    write("hk/NET2.NET", Sjis(kHaikuNetData));
    write("hk/BOARD.DAT", Sjis("HAIKU=俳句の板\r\nTANKA=短歌の板\r\n"));
    write("hk/SIGN.DAT", Sjis("@俳号\r\n  芭蕉庵 (HK00001)\r\n"));
    write("hk/FACE.DAT", Sjis("nF01=(^_^)\r\n"));
    std::string ini = ReadFile(home + "/QWD.INI");
    const std::string sample = "NetDataFile=/SAMPLE.NET\r\n";
    ini.replace(ini.find(sample), sample.size(), "NetDataFile=HK/hk\\NET2.NET\r\n" + sample);
    write("QWD.INI", ini);
    const std::string raw = "hk/log/HK0101.LOG";
    write(raw, Sjis(CrLfLines(kHaikuLog)));
    return home + "/" + raw;
}

}  // namespace qwd::test
