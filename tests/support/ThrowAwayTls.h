/*
 * Makes a self-signed certificate and key with openssl in a temporary folder and builds a server
 * configuration from them. It also replaces the process-wide default SSL configuration with one
 * that trusts the certificate, and the destructor puts the saved default back.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>

namespace wendle::test {

// A certificate for 127.0.0.1 made by openssl for this run, trusted by this process (and no other)
// while it lives: what an HTTPS LocalHttpServer serves with.
class ThrowAwayTls {
public:
    ThrowAwayTls()
        : previous_(QSslConfiguration::defaultConfiguration())
    {
        const QString key = dir_.filePath(QStringLiteral("key.pem")),
                      certificate = dir_.filePath(QStringLiteral("certificate.pem"));
        // openssl writes both PEM files into dir_, valid for one day. A nonzero exit or an
        // unreadable file returns early, leaving ready_ false and the default configuration
        // unchanged.
        const int rc = QProcess::execute(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), certificate});
        QFile keyFile(key), certificateFile(certificate);
        if (rc != 0 || !keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
            return;
        const QSslCertificate cert(&certificateFile, QSsl::Pem);
        server_ = QSslConfiguration::defaultConfiguration();
        server_.setLocalCertificate(cert);
        server_.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
        // With VerifyNone, the server asks its clients for no certificate.
        server_.setPeerVerifyMode(QSslSocket::VerifyNone);
        QSslConfiguration client = previous_;
        client.addCaCertificate(cert);
        QSslConfiguration::setDefaultConfiguration(client);
        ready_ = !cert.isNull();
    }
    ~ThrowAwayTls() { QSslConfiguration::setDefaultConfiguration(previous_); }
    ThrowAwayTls(const ThrowAwayTls &) = delete;
    ThrowAwayTls &operator=(const ThrowAwayTls &) = delete;

    bool isReady() const { return ready_; }
    const QSslConfiguration &serverConfiguration() const { return server_; }

private:
    QTemporaryDir dir_;
    QSslConfiguration previous_;
    QSslConfiguration server_;
    bool ready_ = false;
};

} // namespace wendle::test
