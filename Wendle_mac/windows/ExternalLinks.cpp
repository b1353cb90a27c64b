/*
 * Resolves the shipped legal documents to local file URLs, preferring the installed copy beside
 * the binary and otherwise using the folder the WENDLE_SOURCE_LEGAL_DIR macro names. It also
 * returns the fixed API-key help page.
 */
#include "ExternalLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace wendle::ExternalLinks {

namespace {

QUrl legalDocument(const QString &name)
{
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).filePath(u"../share/wendle/legal/"_s + name);
    if (QFileInfo::exists(installed))
        return QUrl::fromLocalFile(QFileInfo(installed).canonicalFilePath());
    return QUrl::fromLocalFile(QStringLiteral(WENDLE_SOURCE_LEGAL_DIR) + u'/' + name);
}

} // namespace

QUrl privacyPolicy()
{
    return legalDocument(u"privacy.html"_s);
}

QUrl termsOfService()
{
    return legalDocument(u"terms.html"_s);
}

QUrl apiKeyHelp()
{
    return QUrl(u"https://platform.openai.com/api-keys"_s);
}

} // namespace wendle::ExternalLinks
