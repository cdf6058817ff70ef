// FTP uploads to a real server on the loopback interface: files arrive
// byte for byte in active mode and binary type, each failure has its title,
// bad file names and unwritable files are refused before anything is sent,
// and a silent server does not hold up the processing cycle.
#include <gtest/gtest.h>

#include <algorithm>

#include "network_support.h"
#include "receiver_rig.h"

namespace selvane::testing {
namespace {

using output::testing::readFile;

using output::FtpOutput;

class Ftp : public ::testing::Test {
  protected:
    Ftp() : server(rig.dir / "ftproot", rig.dir / "ftp.log") {
        core::Settings& s = rig.settings();
        s.FTPserver = server.address();
        s.FTPusername = FtpServer::kUser;
        s.FTPpassword = FtpServer::kPassword;
        s.FTPseconds = 1;
        s.ViewState = 1;
        ftp().setTimeouts({5, 5, 5});
        // Every byte value a line can hold, line ends of other systems too.
        std::string line = "DISTRESS N50\xB0 30' \r CR \x01\x7F\xFF";
        rig.doc().messages().currentLine() = line;
        rig.doc().messages().commit(core::MessageStore::Layout::NewestOnTop);
        rig.doc().messages().currentLine() = "second";
        rig.doc().messages().commit(core::MessageStore::Layout::NewestOnTop);
        expected = line + "\nsecond\n";
    }
    FtpOutput& ftp() { return rig.outputs().ftp; }
    // One upload of the current messages, waited for.
    void uploadMessages() {
        ftp().uploadCurrentMessages(rig.doc().messages());
        ftp().finish();
    }
    fs::path served(const std::string& path) const { return rig.dir / "ftproot" / path; }
    bool titlesHidePassword() const {
        return std::none_of(rig.ui.titles.begin(), rig.ui.titles.end(), [](const std::string& t) {
            return t.find(FtpServer::kPassword) != std::string::npos;
        });
    }

    ReceiverRig rig;
    FtpServer server;
    std::string expected;
};

TEST_F(Ftp, FilesArriveByteForByteInActiveModeAsBinary) {
    ASSERT_TRUE(server.running());
    struct Case {
        const char* directory;
        const char* remoteFolder;
    } cases[] = {{"", ""}, {"sub dir/100%", "sub dir/100%/"}, {"/abs/", "abs/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        fs::create_directories(served(c.remoteFolder));
        rig.settings().FTPdirectory = c.directory;
        rig.ui.titles.clear();
        uploadMessages();
        EXPECT_EQ(readFile(served(std::string(c.remoteFolder) + "currentmessages.txt")), expected);
        EXPECT_EQ(rig.ui.titles,
                  (std::vector<std::string>{FtpOutput::kPreparing, FtpOutput::kStarting,
                                            FtpOutput::kComplete}));
    }
    // The chart image the view saved, under its own name.
    std::string image = "\xFF\xD8\xFF\xE0 \r\n \0 \n\r JFIF";
    image.push_back('\0');
    std::ofstream(rig.dir / "currentchart.jpg", std::ios::binary) << image;
    rig.settings().FTPdirectory = "";
    ftp().requestChartUpload();
    EXPECT_TRUE(ftp().takeChartUploadRequest());
    EXPECT_FALSE(ftp().takeChartUploadRequest());
    ftp().uploadChartImage();
    ftp().finish();
    EXPECT_EQ(readFile(served("currentchart.jpg")), image);
    EXPECT_EQ(rig.ui.title(), FtpOutput::kComplete);

    const std::string log = server.log();
    EXPECT_NE(log.find("EPRT"), std::string::npos) << log;
    EXPECT_NE(log.find("TYPE I"), std::string::npos);
    EXPECT_EQ(log.find("PASV"), std::string::npos);
    EXPECT_EQ(log.find("EPSV"), std::string::npos);
    EXPECT_EQ(std::count(rig.ui.titles.begin(), rig.ui.titles.end(), FtpOutput::kComplete), 2);
    EXPECT_TRUE(titlesHidePassword());
}

TEST_F(Ftp, EachFailureHasItsTitleAndNothingIsSent) {
    ASSERT_TRUE(server.running());
    auto passwordsSent = [this] {
        const std::string log = server.log();
        int n = 0;
        for (std::size_t at = 0; (at = log.find("<- PASS", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    struct Case {
        std::string server;
        std::string password;
        std::string directory;
        std::string title;
        int logins;  // passwords the server received
    } cases[] = {
        {"127.0.0.1:" + std::to_string(freePort()), FtpServer::kPassword, "",
         "Error 7 in connecting to FTP server", 0},
        {server.address(), "wrong", "", "Error 67 in connecting to FTP server", 1},
        {server.address(), FtpServer::kPassword, "missing", "Error 9 in setting FTP directory", 1},
        {"ftp.example.net/evil?", FtpServer::kPassword, "", "Error 3 in connecting to FTP server",
         0},
        // TLS required of a server without it: refused before the password.
        {"ftps://" + server.address(), FtpServer::kPassword, "",
         "Error 64 in connecting to FTP server", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        rig.settings().FTPserver = c.server;
        rig.settings().FTPpassword = c.password;
        rig.settings().FTPdirectory = c.directory;
        const int before = passwordsSent();
        uploadMessages();
        EXPECT_EQ(rig.ui.title(), c.title);
        EXPECT_FALSE(ftp().busy());
        EXPECT_EQ(passwordsSent() - before, c.logins);
    }
    EXPECT_FALSE(fs::exists(served("currentmessages.txt")));
    EXPECT_EQ(std::count(rig.ui.titles.begin(), rig.ui.titles.end(), FtpOutput::kStarting), 0);
    EXPECT_TRUE(titlesHidePassword());
}

TEST_F(Ftp, NamesOutsideTheLogFolderAndUnwritableFilesAreNotUploaded) {
    ASSERT_TRUE(server.running());
    const fs::path log = rig.dir / "selvane261207.log";
    std::ofstream(log) << "kept\n";
    struct Case {
        std::string file;
        std::string logDirectory;
        std::string title;
    } cases[] = {
        {"../selvane-escaped", rig.logDir(), "FTP text file name refused: ../selvane-escaped"},
        {"selvane261207.log", rig.logDir(), "FTP text file name refused: selvane261207.log"},
        {"..", rig.logDir(), "FTP text file name refused: .."},
        {"ok.txt", rig.logDir() + "missing/",
         "Error 2 in writing file " + rig.logDir() + "missing/ok.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        rig.settings().FTPfile = c.file;
        rig.settings().LogDirectory = c.logDirectory;
        rig.ui.titles.clear();
        uploadMessages();
        EXPECT_EQ(rig.ui.titles, std::vector<std::string>{c.title});
    }
    EXPECT_EQ(readFile(log), "kept\n");
    EXPECT_FALSE(fs::exists(rig.dir.parent_path() / "selvane-escaped"));
    EXPECT_TRUE(fs::is_empty(rig.dir / "ftproot"));
}

TEST_F(Ftp, ASilentServerDoesNotHoldUpTheProcessingCycle) {
    SilentServer silent;
    rig.settings().FTPserver = silent.address();
    ftp().setTimeouts({2, 2, 2});
    core::CSelvaneDoc& doc = rig.doc();
    // Each cycle is past the upload interval; the first starts a transfer
    // that cannot end before the server's reply times out.
    int cycles = 0;
    do {
        rig.clock.advance(2);
        doc.ProcessingCycle();
        ++cycles;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (ftp().busy() && cycles < 5000);
    EXPECT_GT(cycles, 50) << "cycles ran while the transfer waited";
    EXPECT_EQ(rig.ui.title(), "Error 28 in connecting to FTP server");
    EXPECT_EQ(std::count(rig.ui.titles.begin(), rig.ui.titles.end(), FtpOutput::kPreparing), cycles)
        << "every cycle asked for an upload";
    EXPECT_EQ(std::count(rig.ui.titles.begin(), rig.ui.titles.end(), rig.ui.title()), 1)
        << "one transfer ran";
}

TEST(FtpServerSetting, HostPortAndTls) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        int port;
        bool tls;
    } cases[] = {
        {"ftp.example.net", true, "ftp.example.net", 21, false},
        {" 10.0.0.7:2121 ", true, "10.0.0.7", 2121, false},
        {"ftp://host/", true, "host", 21, false},
        {"FTPS://host:990", true, "host", 990, true},
        {"[::1]:2121", true, "[::1]", 2121, false},
        {"host:0", false, "", 0, false},
        {"host:65536", false, "", 0, false},
        {"host:", false, "", 0, false},
        {"user:pw@host", false, "", 0, false},
        {"host/dir", false, "", 0, false},
        {"", false, "", 0, false},
        {"[::1", false, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto s = output::parseFtpServer(c.text);
        ASSERT_EQ(s.has_value(), c.valid);
        if (!s) continue;
        EXPECT_EQ(s->host, c.host);
        EXPECT_EQ(s->port, c.port);
        EXPECT_EQ(s->tls, c.tls);
    }
}

}  // namespace
}  // namespace selvane::testing
