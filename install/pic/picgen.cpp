// Paints the main window's four background pictures: the suite's name on a calm background.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

namespace {

// Every size and position is a fraction of width and height, so one routine serves all the
// pictures; false means the JPEG could not be saved.
bool paint(const QString &path, int width, int height)
{
    // A new QImage holds uninitialised pixels, so the gradient has to cover the whole rectangle
    // before anything else is drawn.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(0xDD, 0xE7, 0xEE));
    sky.setColorAt(1.0, QColor(0xF6, 0xF8, 0xF9));
    p.fillRect(image.rect(), sky);

    // A few soft bands, like rows of answer marks seen from afar.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        p.setBrush(QColor(0x9F, 0xB6, 0xC6, 18 + 4 * i));
        // Integer percentages: at height 600 the bands start at 330, 366 and so on to 510, each 15
        // high, while alpha climbs from 18 to 38.
        const int y = height * (55 + 6 * i) / 100;
        p.drawRoundedRect(QRectF(width * 0.12, y, width * 0.76, height * 0.025), 6, 6);
    }

    QFont title(QStringLiteral("WenQuanYi Micro Hei"));
    title.setPixelSize(height / 7);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x2F, 0x4A, 0x5F));
    p.drawText(QRect(0, height / 6, width, height / 4), Qt::AlignCenter, QStringLiteral("Markhall"));

    QFont sub(QStringLiteral("WenQuanYi Micro Hei"));
    sub.setPixelSize(height / 22);
    p.setFont(sub);
    p.setPen(QColor(0x4F, 0x6A, 0x7F));
    // Starts where the title's box ends (1/6 + 1/4 = 5/12): at height 600 it spans 250 to 310,
    // clear of the first band at 330.
    p.drawText(QRect(0, height * 5 / 12, width, height / 10), Qt::AlignCenter,
               QStringLiteral("光标阅读机阅卷系统"));
    p.end();
    return image.save(path, "JPG", 90);
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede QGuiApplication, which reads the variable when constructed; a platform the
    // caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: picgen <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path()))
        return 1;
    struct Picture {
        const char *name;
        int width, height;
    };
    const Picture pictures[] = {
        {"zjmx.jpg", 800, 600}, {"zjm.jpg", 1024, 768}, {"zjm3.jpg", 1152, 864}, {"zjm4.jpg", 1280, 1024}};
    for (const Picture &pic : pictures) {
        // The first failure ends the run, leaving pictures already written in the folder.
        if (!paint(dir.filePath(QLatin1String(pic.name)), pic.width, pic.height)) {
            std::fprintf(stderr, "picgen: cannot write %s\n", pic.name);
            return 1;
        }
    }
    return 0;
}
