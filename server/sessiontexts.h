#pragma once
// The sentences a session's answers share between its files.

#include <QString>

namespace SessionTexts {
inline const QString kBracketExpired = QStringLiteral("事务保持时间过长，已由应用服务器回滚");
inline const QString kConsoleQueriesOnly = QStringLiteral("在 PostgreSQL 上，控制台只能查询：修改数据需要在 ServerConfig.ini 的 "
                                                          "[Database] 节设置控制台的数据库账户 ConsoleUser（见 README）。");
inline const QString kOneStatement = QStringLiteral("控制台每次只能执行一条语句。");
// A file put in the place of the server's while the old one's write-ahead log lies beside it.
inline const QString kFileReplaced = QStringLiteral("数据库文件已被替换，请重新启动服务器。");
inline const QString kFileReplacedLog = QStringLiteral("数据库文件 %1 已被替换（不是本服务器打开的文件），旧文件的 -wal "
                                                       "还在旁边：不为新的连接打开；请重新启动服务器。");
inline const QString kTooLarge = QStringLiteral("请求的数据过多（超过每个客户端 %1 MB 的内存），应用服务器不予处理");
} // namespace SessionTexts
