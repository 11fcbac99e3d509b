#pragma once
// A small OpenAI-compatible server of our own on the loopback interface: it records every
// request and answers from the test's script, one answer per request.
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

struct RecordedRequest {
  QByteArray method;
  QByteArray path;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  int headerCount(const QByteArray& name) const {
    int n = 0;
    for (const auto& h : headers) n += h.first.compare(name, Qt::CaseInsensitive) == 0;
    return n;
  }
  QByteArray header(const QByteArray& name) const {
    for (const auto& h : headers) {
      if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
  }
};

namespace Multipart {

// The value of one field of a multipart/form-data body; for a file part, the file's bytes
// (its filename and Content-Type lines are skipped).
inline QByteArray formField(const QByteArray& body, const QByteArray& name) {
  const QByteArray marker = "name=\"" + name + "\"";
  const qsizetype at = body.indexOf(marker);
  if (at < 0) return {};
  const qsizetype from = body.indexOf("\r\n\r\n", at) + 4;
  return body.mid(from, body.indexOf("\r\n--", from) - from);
}

}  // namespace Multipart

// Bodies as an OpenAI-compatible provider answers, compact JSON.
namespace OpenAIAnswer {

// A chat completion whose one choice says `content`.
inline QByteArray chat(const QString& content) {
  return QJsonDocument(QJsonObject{{QStringLiteral("choices"),
                                    QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                            QJsonObject{{QStringLiteral("content"), content}}}}}}})
      .toJson(QJsonDocument::Compact);
}

// A transcription of `text`.
inline QByteArray transcription(const QString& text) {
  return QJsonDocument(QJsonObject{{QStringLiteral("text"), text}}).toJson(QJsonDocument::Compact);
}

}  // namespace OpenAIAnswer

struct Answer {
  int status = 200;
  QByteArray body;
  int delayMs = 0;      // wait before answering
  bool never = false;   // keep the connection open and say nothing
  QByteArray headers;   // extra header lines, each ending in CRLF
  qsizetype declaredLength = -1;  // Content-Length announced; -1: the body's own size
  bool undeclaredLength = false;  // no Content-Length at all: the body ends with the connection
  int pieces = 1;                 // the body goes out in this many pieces ...
  int pieceGapMs = 0;             // ... this far apart
};

class RecordingServer : public QObject {
 public:
  RecordingServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections;
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
      }
    });
  }
  bool listen() { return server_.listen(QHostAddress::LocalHost); }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  quint16 port() const { return server_.serverPort(); }

  QList<Answer> script;
  QList<RecordedRequest> requests;
  int connections = 0;

 private:
  void onData(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = line.left(colon).trimmed();
      const QByteArray value = line.mid(colon + 1).trimmed();
      request.headers.append({name, value});
      if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.clear();
    requests.append(request);
    const Answer answer = script.isEmpty() ? Answer{404, QByteArray()} : script.takeFirst();
    if (answer.never) return;
    QPointer<QTcpSocket> target(socket);
    QTimer::singleShot(answer.delayMs, this, [target, answer] {
      if (!target) return;
      QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
      out += "Content-Type: application/json\r\n";
      const qsizetype announced = answer.declaredLength < 0 ? answer.body.size() : answer.declaredLength;
      if (!answer.undeclaredLength) out += "Content-Length: " + QByteArray::number(announced) + "\r\n";
      out += answer.headers;
      out += "Connection: close\r\n\r\n";
      const qsizetype piece = (answer.body.size() + answer.pieces - 1) / answer.pieces;
      target->write(out + answer.body.left(piece));
      writeRest(target, answer.body.mid(piece), piece, answer.pieceGapMs);
    });
  }

  static void writeRest(QPointer<QTcpSocket> target, QByteArray rest, qsizetype piece, int gapMs) {
    if (!target) return;
    if (rest.isEmpty()) {
      target->disconnectFromHost();
      return;
    }
    QTimer::singleShot(gapMs, target, [target, rest, piece, gapMs] {
      if (!target) return;
      target->write(rest.left(piece));
      writeRest(target, rest.mid(piece), piece, gapMs);
    });
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};
