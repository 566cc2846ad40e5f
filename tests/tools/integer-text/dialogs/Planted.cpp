// Lines 4, 5, 6 and 7 read typed text past the shared parser; the check must report those.
// Comments and strings are not looked at: edit->text().toInt(), "x.toUInt()".
int planted(const QLineEdit* edit, const QString& text, const QComboBox* box) {
    int sum = edit->text().toInt();
    sum += text.left(4).toInt(&ok);
    sum += int(box->currentText().trimmed().toUInt());
    sum += text.toLongLong();
    const char* quoted = "text.toInt()";
    // A QVariant's conversion and a control's name are no one's typing.
    sum += box->itemData(0).toInt() + action->data().toInt() + data.toInt();
    sum += settings.value(u"Key"_qs, 3).toInt() + reply->attribute(kStatus).toInt();
    sum += widget->objectName().toInt() + swatch->property("colour").toUInt();
    return sum + ParseEditInt(text);
}

// Lines 18 to 21 read typed text with a fraction's conversion or the C library's.
double fraction(const QLineEdit* edit, const QString& text, const std::string& ascii) {
    double sum = edit->text().toDouble();
    sum += std::stoi(ascii) + std::stol(ascii, nullptr, 10);
    sum += atoi(ascii.c_str()) + std::strtod(ascii.c_str(), nullptr);
    sum += text.trimmed().toFloat(&ok);
    sum += settings.value(u"Scale"_qs).toDouble() + DialogTextToDouble(ToU16View(text));
    sum += parser.stoi(ascii) + m_atoi(ascii) + restore(ascii);
    return sum;
}
