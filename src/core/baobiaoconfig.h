#pragma once
// BaoBiaoConfig.Ini in the program's folder: three values per window section
// (keys ComName, ComName2, ComName3) – document defaults and last query conditions.

#include <QString>

// Writes the three keys in order; throws std::runtime_error when the file cannot be written.
void WriteBaoBiaoConfig(const QString &Value1, const QString &Value2, const QString &Value3, const QString &Section);
// Reads the three keys; missing ones read as empty texts.
void ReadBaoBiaoConfig(QString &Value1, QString &Value2, QString &Value3, const QString &Section);
