#include "resources/schemehandler.h"
#include "resources/builtin.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace Builtin {

void RegisterScheme()
{
    if (QWebEngineUrlScheme::schemeByName(SchemeName).name() == SchemeName)
        return;
    QWebEngineUrlScheme scheme(SchemeName);
    // Path syntax keeps the whole file name in the path, so relative references
    // such as "intro_bg" resolve beside the page. Local, and nothing more: web
    // pages must never reach these pages.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void InstallSchemeHandler(QWebEngineProfile *profile)
{
    if (!profile || profile->urlSchemeHandler(SchemeName))
        return;
    profile->installUrlSchemeHandler(SchemeName, new SchemeHandler(profile));
}

} // namespace Builtin

SchemeHandler::SchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
{
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const Builtin::Answer answer = Builtin::AnswerRequest(job->requestMethod(), job->requestUrl(),
                                                          QCoreApplication::applicationFilePath());
    switch (answer.kind) {
    case Builtin::Answer::Serve: {
        // The job owns the buffer and drops it when the request ends.
        auto *buffer = new QBuffer(job);
        buffer->setData(answer.resource.data);
        buffer->open(QIODevice::ReadOnly);
        job->reply(answer.resource.mimeType, buffer);
        break;
    }
    case Builtin::Answer::NotFound:
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        break;
    case Builtin::Answer::Denied:
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        break;
    }
}
