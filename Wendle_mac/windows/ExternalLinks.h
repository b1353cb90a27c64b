#pragma once

#include <QUrl>

// Every address the windows open, in one place.
namespace wendle::ExternalLinks {

// The privacy and terms documents shipped with the program: installed in
// <prefix>/share/wendle/legal beside the program's <prefix>/bin, or read from the source tree
// when the program runs from its build folder.
QUrl privacyPolicy();
QUrl termsOfService();
// OpenAI's page on creating an API key.
QUrl apiKeyHelp();

} // namespace wendle::ExternalLinks
