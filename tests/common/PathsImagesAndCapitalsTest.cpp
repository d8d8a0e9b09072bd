/*
 * Checks the fixed list of capital names, directory creation and path discovery, and the image
 * view's loading from local files and over HTTP. The helpers build small PNG byte arrays, file
 * URLs and a loopback HTTP server. waitFor pumps both the Qt event loop and the main dispatch
 * queue, because network replies come through Qt events while the tests expect results on the main
 * queue. Each test captures printed lines with PrintCapture and drains the main queue before
 * reading them, so reports posted there are counted.
 */
#include "src/common/Capitals.h"
#include "src/common/ImageView.h"
#include "src/common/Paths.h"

#include "platform/foundation/DispatchQueue.h"

#include "tests/support/test_support.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

QUrl fileURL(const fs::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

// Encodes a 3 x 2 image of one colour as PNG bytes in memory; reading any pixel back tells which
// image arrived.
QByteArray pngBytes(QColor colour)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs the event loop until `done` or five seconds have passed.
template <typename Predicate>
bool waitFor(Predicate done)
{
    // Pumps in slices of at most 20 ms until 5000 ms have passed, then checks once more, so a
    // success that lands in the last slice still counts.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        platform::MainQueue::drain();
    }
    return done();
}

// A one-request-per-connection HTTP server on 127.0.0.1: /image.png answers 200 with a PNG,
// anything else 404 with a text body.
class LoopbackServer {
public:
    // One newConnection signal can stand for several sockets, so the loop takes every pending one
    // and gives each its own readyRead handler.
    LoopbackServer()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
        // Port 0 lets the system choose a free port; the result is kept so the test can assert it
        // before any request.
        listening = server_.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const char* path) const
    {
        return QUrl(QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    bool listening = false;
    QByteArray image = pngBytes(Qt::red);

private:
    void answer(QTcpSocket* socket)
    {
        // A request may arrive over several readyRead calls, so bytes gather per socket until the
        // blank line that ends the headers; any body is ignored.
        request_[socket] += socket->readAll();
        const QByteArray& request = request_[socket];
        if (!request.contains("\r\n\r\n"))
            return;
        // The trailing space makes only the exact path /image.png match, not a longer path that
        // starts with it.
        const bool found = request.startsWith("GET /image.png ");
        const QByteArray body = found ? image : QByteArray("not found");
        QByteArray response = found ? "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                    : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
        // Content-Length plus Connection: close tells the client where the body ends.
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        // The entry goes before the write, so the reference above is not used again and a later
        // readyRead on this socket starts from empty.
        request_.erase(socket);
        socket->write(response);
        socket->disconnectFromHost();
        // The socket is freed on the event loop once the peer has disconnected.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> request_;
};

} // namespace

TEST(Capitals, TheFixedList)
{
    ASSERT_EQ(capitals.size(), 197u);
    EXPECT_EQ(capitals.front(), "Kabul");
    EXPECT_EQ(capitals.back(), "Harare");
    EXPECT_EQ(capitals[44], "Copenagen");
    // The set drops repeats, so an equal size means no name appears twice.
    const std::set<std::string_view> distinct(capitals.begin(), capitals.end());
    EXPECT_EQ(distinct.size(), 197u);
    // Seven names carry accented letters, each one precomposed character.
    std::vector<std::string> accented;
    for (std::string_view name : capitals) {
        EXPECT_FALSE(name.empty());
        const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        // More UTF-8 bytes than UTF-16 units marks a non-ASCII name: "Malé" is 5 bytes but 4
        // units. Such a name must change under form D and stay the same under form C, that is, be
        // stored precomposed.
        if (text.toUtf8().size() != text.size()) {
            accented.emplace_back(name);
            EXPECT_NE(text.normalized(QString::NormalizationForm_D), text) << name;
            EXPECT_EQ(text.normalized(QString::NormalizationForm_C), text) << name;
        }
    }
    // Compared as a vector, so the names must also appear in list order.
    EXPECT_EQ(accented, (std::vector<std::string>{"Yaoundé", "San José", "Reykjavík", "Malé", "Asunción",
                                                  "São Tomé", "Lomé"}));
}

TEST(Paths, EnsureDirectoryExists)
{
    orv::test::TemporaryFolder folder;
    orv::test::PrintCapture capture;
    // An existing directory, a missing nested path, an existing plain file.
    EXPECT_TRUE(ensureDirectoryExists(fileURL(folder.path())));
    const fs::path nested = folder.path() / "a" / "b" / "c";
    EXPECT_TRUE(ensureDirectoryExists(fileURL(nested)));
    EXPECT_TRUE(fs::is_directory(nested));
    const fs::path file = folder.path() / "plain";
    std::ofstream(file) << "x";
    // A path that is already a plain file counts as success and is left a file.
    EXPECT_TRUE(ensureDirectoryExists(fileURL(file)));
    EXPECT_TRUE(fs::is_regular_file(file));
    // Drained before reading, since reports may be posted to the main queue; none of the three
    // successes may print.
    orv::test::drainMainQueue();
    EXPECT_TRUE(capture.lines().empty());

    // Below a plain file nothing can be created.
    const fs::path impossible = file / "sub";
    // Nothing can be created below a plain file: the call fails with one line giving the path and
    // the system's message.
    EXPECT_FALSE(ensureDirectoryExists(fileURL(impossible)));
    orv::test::drainMainQueue();
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "ensureDirectoryExists() : ERROR: Creating required directory '" +
                                      impossible.string() + "' failed: Not a directory");
}

TEST(Paths, GetPathsFillsAndReportsTwice)
{
    // Both shared URLs are expected empty at this point.
    EXPECT_EQ(sharedURLAudio(), std::nullopt);
    EXPECT_EQ(sharedURLMIDI(), std::nullopt);
    orv::test::PrintCapture capture;
    getPaths();
    const auto documents = documentsURL();
    const auto resources = resourcesURL();
    // A second call must leave both URLs unchanged and print the same two lines again, giving four
    // lines in which the third and fourth repeat the first and second.
    getPaths();
    orv::test::drainMainQueue();
    EXPECT_EQ(documentsURL(), documents);
    EXPECT_EQ(resourcesURL(), resources);
    const Lines lines = capture.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], lines[2]);
    EXPECT_EQ(lines[1], lines[3]);
    ASSERT_TRUE(documents);
    EXPECT_EQ(lines[0], "AudioUnitViewController::getPaths() : Audio Unit's documents path is: " +
                            documents->toLocalFile().toStdString());
    // The test program sits in no bundle with resources.
    EXPECT_EQ(resources, std::nullopt);
    EXPECT_EQ(lines[1], "AudioUnitViewController::getPaths() : ERROR: Audio Unit's resources path is nil.");
}

TEST(ImageView, LoadFromFileAddresses)
{
    orv::test::TemporaryFolder folder;
    const fs::path png = folder.path() / "dot.png";
    {
        const QByteArray bytes = pngBytes(Qt::blue);
        // Binary mode keeps the PNG bytes unchanged on write.
        std::ofstream(png, std::ios::binary).write(bytes.constData(), bytes.size());
    }
    const fs::path text = folder.path() / "note.txt";
    std::ofstream(text) << "no image here";

    ImageView view;
    orv::test::PrintCapture capture;
    view.loadFrom(fileURL(png).toString().toStdString());
    EXPECT_TRUE(view.image().isNull()); // read on the main queue, not at once
    orv::test::drainMainQueue();
    ASSERT_FALSE(view.image().isNull());
    EXPECT_EQ(view.image().pixelColor(1, 1), QColor(Qt::blue));

    // Failures leave the image as it was, with one line each.
    view.loadFrom(fileURL(folder.path() / "missing.png").toString().toStdString());
    view.loadFrom(fileURL(text).toString().toStdString());
    // The space makes the address invalid. Its line comes first in the expected output although it
    // is the third call, so that failure is reported at once while the missing file's and then the
    // text file's lines follow from the queued reads.
    view.loadFrom("http://exa mple.org/x.png");
    orv::test::drainMainQueue();
    EXPECT_FALSE(view.image().isNull());
    EXPECT_EQ(capture.lines(), (Lines{"UIImageView::loadFrom() : Could not encode url string : http://exa mple.org/x.png",
                                      "UIImageView::loadFrom() : Could not encode image data.",
                                      "UIImageView::loadFrom() : Could not assign image."}));

    // A view that has gone by the time the image is read is left alone.
    auto* doomed = new ImageView;
    doomed->loadFrom(fileURL(png).toString().toStdString());
    // Deleted before the queue drains: the test passes only if the queued read does not touch the
    // deleted view.
    delete doomed;
    orv::test::drainMainQueue();
}

TEST(ImageView, FetchFromALoopbackServer)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LoopbackServer server;
    ASSERT_TRUE(server.listening);
    ImageView view;
    orv::test::PrintCapture capture;

    view.getImageFromURLString(server.url("/image.png").toString().toStdString());
    ASSERT_TRUE(waitFor([&] { return !view.image().isNull(); }));
    EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(capture.lines(), Lines{"Fetched image successfully"});

    // A 404 with a text body clears the image and reports no success.
    capture.clear();
    view.getImageFromURLString(server.url("/missing").toString().toStdString());
    // A 404 makes the image become null, which is what this waits for.
    ASSERT_TRUE(waitFor([&] { return view.image().isNull(); }));
    EXPECT_TRUE(capture.lines().empty());

    // The synchronous form reads web addresses through the same session.
    view.loadFrom(server.url("/image.png").toString().toStdString());
    ASSERT_TRUE(waitFor([&] { return !view.image().isNull(); }));

    // An invalid address starts nothing and says nothing.
    view.getImageFromURLString("http://exa mple.org/x.png");
    orv::test::drainMainQueue();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(ImageView, FailedRequestPrintsTheErrorAndKeepsTheImage)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // A port that was just free and is closed again: the connection is refused.
    quint16 port = 0;
    {
        // The probe closes at the end of the block, leaving a port that was free and now has no
        // listener, so the connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ImageView view;
    QImage kept(2, 2, QImage::Format_RGB32);
    kept.fill(Qt::green);
    view.setImage(kept);
    orv::test::PrintCapture capture;
    view.getImageFromURLString("http://127.0.0.1:" + std::to_string(port) + "/image.png");
    // Waits for the first printed line, whose text must contain "refused".
    ASSERT_TRUE(waitFor([&] { return !capture.lines().empty(); }));
    EXPECT_NE(capture.lines()[0].find("refused"), std::string::npos) << capture.lines()[0];
    // A failed request leaves the earlier green image in place.
    EXPECT_EQ(view.image(), kept);
}
