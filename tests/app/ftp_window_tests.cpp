// FTP downloads through the main window against pyftpdlib and scripted servers: the address
// split, logins, passive and active data connections, pause and resume, stop, the retry
// questions, hostile and faulty servers, and the proxy switch.
#include "cftpconnection.h"
#include "ftp_address.h"
#include "scripted_ftp.h"
#include "window_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>

using namespace apptest;
using testsupport::sameFileContents;
using testsupport::waitUntil;

namespace {

constexpr qint64 kBig = 40 * 1024 * 1024;
constexpr qint64 kMiB = 1024 * 1024;

QString ftpUrl(const QString& pathAndMore, quint16 port) {
    return "ftp://" + pathAndMore + ":" + QString::number(port);
}

// Runs `onProgress` with every progress report of the window's FTP client, once it has one.
void watchProgress(app::frmMain& w, std::function<void(qint64)> onProgress) {
    auto* poll = new QTimer(&w);
    QObject::connect(poll, &QTimer::timeout, [&w, poll, onProgress] {
        if (!w.CFtpConnection)
            return;
        QObject::connect(w.CFtpConnection, &ftp::CFtpConnection::DownloadProgress, poll,
                         onProgress);
        poll->stop();
    });
    poll->start(1);
}

// Clicks `button` from the event loop, as a user would, the first time `bytes` are passed.
template <typename Button> std::function<void(qint64)> clickAfter(Button* button, qint64 bytes) {
    auto clicked = std::make_shared<bool>(false);
    return [=](qint64 received) {
        if (*clicked || received < bytes)
            return;
        *clicked = true;
        QTimer::singleShot(0, button, [button] { button->click(); });
    };
}

// What RETR gets from the scripted server.
enum class Retr { Sends, LateEnd, DropsHalf, Silent };

} // namespace

Q_DECLARE_METATYPE(Retr)

class FtpWindowTests : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(testsupport::writeRandomFile(source("big.bin"), kBig, 21));
        QVERIFY(QDir(root_.path()).mkpath("nested/deeper"));
        QVERIFY(testsupport::writeRandomFile(source("nested/deeper/small.bin"), 300000, 22));
        QVERIFY(testsupport::writeRandomFile(source("small.bin"), 70000, 23));
        QVERIFY2(pyftpd_.start(root_.path()), qPrintable(pyftpd_.errorText()));
    }

    void addressSplit() {
        // address after "ftp://" | user | password | host | port | folder | file ("A": the
        // anonymous password)
        const QStringList rows =
            QStringLiteral(R"(H/pub/tools/f.zip|anonymous|A|H|21|/pub/tools|f.zip
u:p@H/pub/tools/f.zip|u|p|H|21|/pub/tools|f.zip
H/pub/tools/f.zip:2121|anonymous|A|H|2121|/pub/tools|f.zip
H/f.zip|anonymous|A|H|21||f.zip
H:2121/f.zip|anonymous|A|H:2121|21||f.zip
u@H/d/f.zip|u||H|21|/d|f.zip
u:p@ss@H/d/f.zip:99|u|p@ss|H|99|/d|f.zip
H/a:b/f.zip|anonymous|A|H|21|/a:b|f.zip
H|anonymous|A|H|21||
/f.zip|anonymous|A||21||f.zip
H/f.zip:abc|anonymous|A|H|abc||f.zip)")
                .split('\n');
        for (const QString& row : rows) {
            const QString rest = row.section('|', 0, 0);
            const app::FtpAddress a = app::SplitFtpAddress(rest, "A");
            QCOMPARE(
                QStringList({rest, a.user, a.password, a.host, a.port, a.directory, a.fileName})
                    .join('|'),
                row);
        }
    }

    void downloads_data() {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<QString>("login"); // "" or "user:password@"
        QTest::addColumn<QString>("file");  // below the served folder
        QTest::newRow("passive anonymous 40 MiB") << true << ""
                                                  << "big.bin";
        QTest::newRow("active named nested") << false << "tester:secret@"
                                             << "nested/deeper/small.bin";
    }
    // The whole update: download, completion, and the product's executable replaced.
    void downloads() {
        QFETCH(bool, passive);
        QFETCH(QString, login);
        QFETCH(QString, file);
        WindowFixture f;
        f.setSetting("FTP PASV", passive ? "1" : "0");
        auto& w = f.open(ftpUrl(login + "127.0.0.1/" + file, pyftpd_.port()), "dl.bin", true);
        QVERIFY(writeFile(f.path("product.exe"), "old build"));
        w.cmdDownload->click();
        QVERIFY(waitUntil([&] { return w.cmdRun->isEnabled(); }, 120000));
        QVERIFY(sameFileContents(source(file), f.path("product.exe")));
        QVERIFY(!QFile::exists(f.path("dl.bin")));
        QCOMPARE(f.buttons(), QString("10011"));
        QVERIFY(f.ui.messages.isEmpty());
        const QString log = pyftpd_.log();
        QVERIFY(log.contains(login.isEmpty() ? "USER anonymous" : "USER tester"));
        QVERIFY(log.contains(passive ? "PASV" : "PORT"));
    }

    void pauseAndResume() {
        WindowFixture f;
        auto& w = f.open(ftpUrl("127.0.0.1/big.bin", pyftpd_.port()), "dl.bin", true);
        watchProgress(w, clickAfter(w.cmdPause, 8 * kMiB));
        w.cmdDownload->click(); // returns when the pause has ended the routine
        QCOMPARE(w.cmdPause->text() + '|' + w.lblStatus->text(), "&Resume|Download Paused");
        QVERIFY(w.Paused && w.CFtpConnection == nullptr);
        const qint64 partial = QFileInfo(f.path("dl.bin")).size();
        QVERIFY2(partial >= 8 * kMiB && partial < kBig, qPrintable(QString::number(partial)));
        QVERIFY(waitUntil([&] { return pyftpd_.log().contains("<- ABOR"); }));
        w.cmdPause->click(); // resume: the rest is fetched from the partial file's length
        QVERIFY(waitUntil([&] { return w.cmdRun->isEnabled(); }, 120000));
        QVERIFY(sameFileContents(source("big.bin"), f.path("product.exe")));
        QVERIFY(pyftpd_.log().contains("<- REST " + QString::number(partial)));
        QVERIFY(f.ui.messages.isEmpty());
    }

    // A stop while the client waits for a server that never greets ends the wait at once,
    // long before the time-out, and asks nothing more.
    void stopWhileConnecting() {
        ScriptedFtp silent;
        silent.greeting = {};
        WindowFixture f;
        f.setSetting("FTP Timeout", "120");
        auto& w = f.open(ftpUrl("127.0.0.1/f.bin", silent.port()));
        f.ui.answers = {app::vbYes};
        QTimer::singleShot(0, [&] {
            if (silent.server.waitForConnections(1))
                w.cmdStop->click();
        });
        QElapsedTimer clock;
        clock.start();
        w.cmdDownload->click();
        QVERIFY(clock.elapsed() < 60000);
        QCOMPARE(f.ui.messages.size(), 1); // the stop question only
        QCOMPARE(w.lblStatus->text(), QString("Download Aborted"));
        QCOMPARE(f.buttons(), QString("10010"));
    }

    void retryQuestions_data() {
        QTest::addColumn<QString>("address"); // %1: pyftpdlib's port, %2: a silent server's
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("prompt"); // the start of each question
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("logged"); // in the server's log once per question
        const int critical = int(app::MsgIcon::Critical);
        const QList<int> retryCancel = {app::vbRetry, app::vbCancel};
        const QList<int> cancel = {app::vbCancel};
        const QString connectError = "Error occured while conencting to server: \r\n";
        QTest::newRow("refused login") << "ftp://tester:wrong@127.0.0.1/small.bin:%1" << retryCancel
                                       << connectError + "127.0.0.1" << critical << "<- PASS";
        QTest::newRow("missing file")
            << "ftp://127.0.0.1/nothing.bin:%1" << retryCancel
            << "Server returned the following error:\r\n550 " << 0 << "<- RETR nothing.bin";
        QTest::newRow("missing folder")
            << "ftp://127.0.0.1/nope/small.bin:%1" << retryCancel
            << "Error occured while changing server directory to: \r\n/nope" << critical
            << "<- CWD /nope";
        QTest::newRow("port not a number") << "ftp://127.0.0.1/small.bin:x%1" << cancel
                                           << connectError + "127.0.0.1" << critical << "";
        QTest::newRow("silent server") << "ftp://127.0.0.1/small.bin:%2" << retryCancel
                                       << connectError + "127.0.0.1" << critical << "";
        QTest::newRow("unknown host") << "ftp://no-such-host.invalid/small.bin:%1" << cancel
                                      << connectError + "no-such-host" << critical << "";
        QTest::newRow("empty host")
            << "ftp:///small.bin:%1" << cancel << connectError << critical << "";
        QTest::newRow("port after the host") << "ftp://127.0.0.1:%1/small.bin" << cancel
                                             << connectError + "127.0.0.1:" << critical << "";
    }
    // Each failed step asks Retry/Cancel; Retry repeats the step, Cancel ends the routine and
    // leaves the window as for a running transfer, which "&Stop" then cannot reset.
    void retryQuestions() {
        QFETCH(QString, address);
        QFETCH(QList<int>, answers);
        QFETCH(QString, prompt);
        QFETCH(int, icon);
        QFETCH(QString, logged);
        ScriptedFtp silent;
        silent.greeting = {};
        WindowFixture f;
        f.setSetting("FTP Timeout", "2");
        auto& w = f.open(address.replace("%1", QString::number(pyftpd_.port()))
                             .replace("%2", QString::number(silent.port())));
        f.ui.answers = answers;
        const int before = logged.isEmpty() ? 0 : pyftpd_.log().count(logged);
        w.cmdDownload->click();
        QCOMPARE(f.ui.messages.size(), answers.size());
        for (const RecordedMessage& m : f.ui.messages) {
            QVERIFY2(m.prompt.startsWith(prompt), qPrintable(m.prompt));
            QCOMPARE(m.buttons, app::MsgButtons::RetryCancel);
            QCOMPARE(int(m.icon), icon);
            QCOMPARE(m.title, QString("Quillon Updater"));
        }
        if (!logged.isEmpty())
            QVERIFY(
                waitUntil([&] { return pyftpd_.log().count(logged) == before + answers.size(); }));
        QVERIFY(!QFile::exists(f.path("dl.bin")));
        QVERIFY(w.CFtpConnection == nullptr);
        QCOMPARE(f.buttons(), QString("01100"));
        f.ui.answers = {app::vbYes};
        w.cmdStop->click();
        QVERIFY(w.Paused && w.lblStatus->isHidden());
        QCOMPARE(f.buttons(), QString("01100"));
    }

    // Scripted servers with one file of 30000 bytes, friendly, faulty or hostile. Each row ends
    // with its first message, the save path holding `kept` bytes of the file, and the product's
    // executable replaced only when the row completes; peak memory and descriptors stay bounded.
    void scripted_data() {
        QTest::addColumn<Retr>("retr");
        QTest::addColumn<qint64>("listed");
        QTest::addColumn<QStringList>("settings"); // "Name=value"; "504": REST refused,
                                                   // "elsewhere": PASV names 127.0.0.2
        QTest::addColumn<int>("existing");         // bytes of the file there before
        QTest::addColumn<QString>("prompt");       // the start of the first message
        QTest::addColumn<int>("kept");             // -1: replaced the executable
        const QString error = "Server returned the following error:\r\n";
        const QStringList silent = {"FTP Timeout=1", "FTP PASV=1"};
        // A 504 to REST: the message, then the whole file in the same run.
        QTest::newRow("REST refused") << Retr::Sends << qint64(30000) << QStringList{"504"} << 10000
                                      << "Server did not accept resuming." << -1;
        // The transfer ends at another size than the listing gave: not taken for complete.
        for (qint64 listed : {40000, 20000})
            QTest::addRow("listing says %lld", listed)
                << Retr::LateEnd << listed << QStringList() << 0
                << error +
                       QString("30000 bytes arrived, the server listed %1 bytes.\r\n").arg(listed)
                << 30000;
        // The server goes away in the middle: the wait ends at the time-out, the question
        // shows the last reply, and the partial file stays.
        QTest::newRow("control dropped mid-file")
            << Retr::DropsHalf << qint64(30000) << QStringList{"FTP Timeout=1"} << 0
            << error + "150 sending\r\n\r\n"
            << 15000;
        // 150, then nothing on either connection; the client goes where PASV points (nothing
        // listens on 127.0.0.2), so that step fails like any other.
        QTest::newRow("150, passive data stays silent")
            << Retr::Silent << qint64(30000) << silent << 0 << error << 0;
        QTest::newRow("150, server never connects")
            << Retr::Silent << qint64(30000) << QStringList{"FTP Timeout=1", "FTP PASV=0"} << 0
            << error << 0;
        QTest::newRow("PASV names another host")
            << Retr::Silent << qint64(30000) << silent + QStringList{"elsewhere"} << 0 << error
            << 0;
    }
    void scripted() {
        QFETCH(Retr, retr);
        QFETCH(qint64, listed);
        QFETCH(QStringList, settings);
        QFETCH(int, existing);
        QFETCH(QString, prompt);
        QFETCH(int, kept);
        const QByteArray content = pattern(30000, 5);
        const ResourceProbe probe;
        {
            ScriptedFtpFile server(content, listed);
            server.refuseRest = settings.contains("504");
            server.pasvElsewhere = settings.contains("elsewhere");
            server.onRetr = [&]() -> ScriptedFtp::Pieces {
                if (retr == Retr::Silent)
                    return {"150 opening\r\n"};
                server.sendOnData(retr == Retr::DropsHalf ? content.left(15000) : content);
                if (retr == Retr::DropsHalf) // the control connection goes before the end
                    QTimer::singleShot(200, [&] { server.ftp.connection->abort(); });
                else // the final reply comes late, so the one-second timer sees the bytes first
                    QTimer::singleShot(1500, [&] { server.ftp.connection->send("226 sent\r\n"); });
                return {"150 sending\r\n"};
            };
            if (retr == Retr::Sends)
                server.onRetr = nullptr;
            WindowFixture f;
            for (const QString& s : settings)
                if (s.contains('='))
                    f.setSetting(s.section('=', 0, 0).toLatin1().constData(), s.section('=', 1));
            QVERIFY(writeFile(f.path("product.exe"), "old build"));
            if (existing > 0) {
                QVERIFY(writeFile(f.path("dl.bin"), content.left(existing)));
                f.ui.dialogAnswers = {"cmdResume"};
            }
            if (kept >= 0)
                f.ui.answers = {app::vbCancel};
            auto& w = f.open(server.url(), "dl.bin", true);
            w.cmdDownload->click(); // returns when the FTP routine has ended
            if (kept < 0)
                QVERIFY(waitUntil([&] { return w.cmdRun->isEnabled(); }));
            QVERIFY(!w.CFtpConnection);
            QCOMPARE(f.ui.messages.size(), 1);
            const RecordedMessage m = f.ui.messages.first();
            QVERIFY2(m.prompt.startsWith(prompt), qPrintable(m.prompt));
            QCOMPARE(m.icon, kept < 0 ? app::MsgIcon::Critical : app::MsgIcon::None);
            QCOMPARE(readAll(f.path("product.exe")), kept < 0 ? content : "old build");
            QCOMPARE(readAll(f.path("dl.bin")), content.left(std::max(kept, 0)));
            if (kept < 0) {
                QCOMPARE(m.title, QString("No Resuming Support"));
                QCOMPARE(server.ftp.lines().join(','),
                         "USER anonymous,PASS zorvupdater@localhost,PWD,PASV,LIST,TYPE I,PASV,"
                         "REST 10000,PASV,LIST,TYPE I,PASV,RETR f.bin");
            } else {
                QCOMPARE(m.buttons, app::MsgButtons::RetryCancel);
                QCOMPARE(f.buttons(), QString("01100")); // a cancelled step leaves no Reset
            }
            if (retr == Retr::Silent && settings.contains("FTP PASV=1"))
                QCOMPARE(server.ftp.data.connections().isEmpty(), settings.contains("elsewhere"));
        }
        probe.verify();
    }

    // "Proxy FTP" true sends ftp:// addresses through the HTTP proxy (without the port after
    // the file name); false leaves them to the FTP client.
    void proxyFtpSetting() {
        for (bool proxyFtp : {true, false}) {
            testsupport::ScriptedServer proxy;
            const QByteArray body = "fetched by the proxy";
            proxy.replyToRequests(okResponse(body));
            WindowFixture f;
            f.useProxy(proxy.port());
            f.setSetting("Proxy FTP", proxyFtp ? "True" : "False");
            f.open(ftpUrl("127.0.0.1/small.bin", pyftpd_.port())).cmdDownload->click();
            if (proxyFtp) {
                QVERIFY(f.waitForDownload(body.size()));
                QVERIFY(proxy.connections().first()->received().startsWith(
                    "GET ftp://127.0.0.1/small.bin HTTP/1.0\r\n"));
                QCOMPARE(readAll(f.path("dl.bin")), body);
            } else {
                QVERIFY(sameFileContents(source("small.bin"), f.path("dl.bin")));
                QVERIFY(proxy.connections().isEmpty());
            }
            QVERIFY(f.ui.messages.isEmpty());
        }
    }

    // Closing the window while the routine waits ends the transfer; the window is deleted
    // only after the routine has returned.
    void closingWindowEndsTransfer() {
        WindowFixture f;
        auto* w = new app::frmMain;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->txtURL->setText(ftpUrl("127.0.0.1/big.bin", pyftpd_.port()));
        w->TxtPath->setText(f.path("dl.bin"));
        QPointer<app::frmMain> alive(w);
        watchProgress(*w, [w, closed = false](qint64 n) mutable {
            if (n > 4 * kMiB && !std::exchange(closed, true))
                QTimer::singleShot(0, w, [w] { w->close(); });
        });
        w->cmdDownload->click();
        QVERIFY(waitUntil([&] { return alive.isNull(); }));
        QVERIFY(QFileInfo(f.path("dl.bin")).size() < kBig);
    }

private:
    QString source(const QString& name) const { return root_.filePath(name); }
    QTemporaryDir root_;
    testsupport::FtpServer pyftpd_;
};

QTEST_MAIN(FtpWindowTests)
#include "ftp_window_tests.moc"
