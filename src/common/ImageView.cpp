/*
 * Shows one image and fetches it from a file or http(s) address. Both loaders parse the text
 * strictly and then move to the main queue. loadFrom reads files directly and web addresses
 * through the shared session, and shows the bytes only if they decode to an image.
 * getImageFromURLString always uses the session and shows whatever decodes, even a null image.
 * Each callback reaches the view through a QPointer, so a result arriving after the view is
 * destroyed is dropped.
 */
#include "src/common/ImageView.h"

#include "src/common/Logging.h"
#include "src/common/SharedSession.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Print.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>

#include <functional>
#include <optional>

namespace {

// Sixty seconds; a transfer that moves no data for this long is aborted and finishes with an
// error.
constexpr int kRequestTimeoutMilliseconds = 60000;

// A location from an address text, or an invalid one when the text is none.
QUrl locationFrom(const std::string& text)
{
    if (text.empty())
        return {};
    // StrictMode turns malformed text into an invalid QUrl, which callers test with isValid().
    return QUrl(QString::fromStdString(text), QUrl::StrictMode);
}

bool isWebAddress(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

QNetworkRequest requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(kRequestTimeoutMilliseconds);
    return request;
}

// A reply "failed" when no answer came at all; an HTTP answer of any status carries data.
bool replyFailed(QNetworkReply* reply)
{
    // Example: a 404 carries a status, so it counts as an answer and its body is read; a refused
    // connection has no status and an error, so it fails.
    return !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
           reply->error() != QNetworkReply::NoError;
}

// Reads the whole content at `url` and hands it (or none) to `done` on the main thread.
void readContents(const QUrl& url, std::function<void(std::optional<QByteArray>)> done)
{
    if (isWebAddress(url)) {
        QNetworkReply* reply = sharedSession().get(requestFor(url));
        // The reply is the context object, so the lambda runs in the reply's thread, which is the
        // main thread here, and is disconnected when the reply goes.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
            // deleteLater waits for the event loop, so the reply stays readable for the rest of
            // this lambda.
            reply->deleteLater();
            done(replyFailed(reply) ? std::nullopt : std::optional<QByteArray>(reply->readAll()));
        });
        return;
    }
    // Any other scheme, or none, gives no data.
    if (!url.isLocalFile()) {
        done(std::nullopt);
        return;
    }
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        done(std::nullopt);
        return;
    }
    const QByteArray data = file.readAll();
    // A read error after a successful open reports no data rather than a partial buffer.
    if (file.error() != QFileDevice::NoError) {
        done(std::nullopt);
        return;
    }
    done(data);
}

} // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::setImage(QImage image)
{
    image_ = std::move(image);
    update();
}

void ImageView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image_);
}

void ImageView::loadFrom(const std::string& URLAddress)
{
    const QUrl url = locationFrom(URLAddress);
    if (!url.isValid()) {
        debugprint("UIImageView::loadFrom() : Could not encode url string : " + URLAddress);
        return;
    }
    // The pointer turns null once the view is destroyed, so a late result is discarded.
    QPointer<ImageView> view(this);
    platform::MainQueue::async([view, url] {
        readContents(url, [view](std::optional<QByteArray> data) {
            if (!data) {
                debugprint("UIImageView::loadFrom() : Could not encode image data.");
                return;
            }
            QImage image = QImage::fromData(*data);
            if (image.isNull()) {
                debugprint("UIImageView::loadFrom() : Could not assign image.");
                return;
            }
            if (view)
                view->setImage(std::move(image));
        });
    });
}

void ImageView::getImageFromURLString(const std::string& imageURLString)
{
    const QUrl url = locationFrom(imageURLString);
    if (!url.isValid())
        return;
    QPointer<ImageView> view(this);
    platform::MainQueue::async([view, url] { requestImageFromURL(view, url); });
}

void ImageView::requestImageFromURL(QPointer<ImageView> view, const QUrl& url)
{
    QNetworkReply* reply = sharedSession().get(requestFor(url));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, view] {
        reply->deleteLater();
        if (replyFailed(reply)) {
            platform::print(reply->errorString().toStdString());
            return;
        }
        const QByteArray data = reply->readAll();
        // Only status 200 prints a message; a body with any other status is still shown.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            platform::print("Fetched image successfully");
        if (view)
            view->setImage(QImage::fromData(data));
    });
}
