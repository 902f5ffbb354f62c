#include "resources/schemehandler.h"
#include "resources/builtin.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QWebEngineUrlRequestJob>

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
