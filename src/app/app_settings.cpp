/*
 * Loads the admin settings from an INI file over built-in defaults and writes one switch back.
 * Loading collects both addresses as text, lets the file override them, then validates them in one
 * place, so defaults and file values meet the same checks. The first problem ends the load with a
 * message naming the key and its source.
 */
#include "app/app_settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString withoutTrailingSlash(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// An absolute http or https address with a host, or the reason it is not one.
Result<QUrl> parseUrl(const QString &key, const QString &text, const QString &path)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    QString problem;
    // The first fault found is the one reported, so an empty text is named as such before the
    // validity test. A query or fragment is refused because a path appended later would end up
    // inside it.
    if (text.trimmed().isEmpty())
        problem = QStringLiteral("is empty");
    else if (!url.isValid())
        problem = QStringLiteral("is not a valid URL (%1)").arg(url.errorString());
    else if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        problem = QStringLiteral("must start with http:// or https://");
    else if (url.host().isEmpty())
        problem = QStringLiteral("has no host");
    else if (url.hasQuery() || url.hasFragment())
        problem = QStringLiteral("must not carry a query or fragment");
    if (!problem.isEmpty())
        return Result<QUrl>::failure(QStringLiteral("%1 in %2 %3").arg(key, path, problem));
    return Result<QUrl>::success(QUrl(withoutTrailingSlash(url.toString()), QUrl::StrictMode));
}

} // namespace

QString AppSettings::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velora/admin.ini");
}

Result<AppSettings> AppSettings::load(const QString &path)
{
    const QString backendDefault = defaultBackendUrl().toString();
    QString backendText = backendDefault;
    // Built from the default backend before the file is read, so a file that sets only BackendUrl
    // leaves the bot address unchanged.
    QString botText = backendDefault + QStringLiteral("/bot_velora");
    AppSettings settings;
    settings.path = path;

    // A missing file is no error: the defaults apply and sourcePath stays empty. A path that
    // exists but is a directory or unreadable fails instead of silently falling back.
    if (QFileInfo::exists(path)) {
        QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            return Result<AppSettings>::failure(path + QStringLiteral(" cannot be read"));
        QSettings ini(path, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError)
            return Result<AppSettings>::failure(path + QStringLiteral(" is not a valid settings file"));
        // A missing key keeps the default, but a key present with a blank value is refused by
        // parseUrl as empty.
        backendText = ini.value(QStringLiteral("BackendUrl"), backendText).toString();
        botText = ini.value(QStringLiteral("BotServerUrl"), botText).toString();
        settings.anonKey = ini.value(QStringLiteral("AnonKey")).toString().trimmed();
        settings.orderNotifications = ini.value(QStringLiteral("OrderNotifications"), true).toBool();
        settings.sourcePath = path;
    }

    const QString where = settings.sourcePath.isEmpty() ? QStringLiteral("the defaults") : path;
    const Result<QUrl> backend = parseUrl(QStringLiteral("BackendUrl"), backendText, where);
    if (!backend.ok())
        return Result<AppSettings>::failure(backend.error());
    const Result<QUrl> bot = parseUrl(QStringLiteral("BotServerUrl"), botText, where);
    if (!bot.ok())
        return Result<AppSettings>::failure(bot.error());

    settings.backendUrl = backend.value();
    settings.botServerUrl = bot.value();
    // Relies on parseUrl having removed trailing slashes from the backend address.
    settings.functionsBaseUrl = QUrl(settings.backendUrl.toString() + QStringLiteral("/functions/v1"));
    return Result<AppSettings>::success(settings);
}

// The new value takes effect in memory first and stays even when saving fails, so a failure means
// only that it was not stored.
Result<void> AppSettings::setOrderNotifications(bool on)
{
    orderNotifications = on;
    if (path.isEmpty())
        return Result<void>::failure(QStringLiteral("no settings file"));
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("OrderNotifications"), on);
    // Writes now, so that status() reflects the outcome; QSettings would otherwise put the write
    // off until later.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        return Result<void>::failure(path + QStringLiteral(" cannot be written"));
    return Result<void>::success();
}
