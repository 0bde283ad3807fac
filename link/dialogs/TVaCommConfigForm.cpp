/*
 * A settings dialog for a TVaComm. Its combo boxes open on the component's current port, baud
 * rate, parity, data bits, stop bits and flow control. OK copies the choices back through apply
 * before accepting, and Cancel leaves the component untouched. configure runs the dialog modally.
 */
#include "link/dialogs/TVaCommConfigForm.h"

#include "link/Ports.h"
#include "link/TVaComm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

TVaCommConfigForm::TVaCommConfigForm(TVaComm& comm, QWidget* parent) : QDialog(parent), m_comm(comm)
{
    setWindowTitle("COM port configuration");
    auto* form = new QFormLayout(this);
    auto combo = [&](const char* name, const QStringList& items, int current) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->addItems(items);
        c->setCurrentIndex(current);
        return c;
    };
    m_port = new QComboBox(this);
    m_port->setObjectName("PortComboBox");
    m_port->setEditable(true);
    m_port->addItems(SerialPorts().availablePorts());
    m_port->setCurrentText(comm.PortName);
    QStringList rates;
    // The baud list starts after brUser, so combo index i stands for rate value i + 1, and apply
    // reverses this with currentIndex() + 1.
    for (int r = brUser + 1; r <= br256000; ++r)
        rates << QString::number(TVaComm::baudRateValue(static_cast<TVaBaudrate>(r)));
    // A rate at or below brUser would give an index of -1 or less, so std::max shows the first
    // entry instead.
    m_baud = combo("BaudComboBox", rates, std::max(0, int(comm.Baudrate) - 1));
    // These three lists must keep the enums' order, because the enum value is passed as the index
    // and the index is read back as the enum.
    m_parity = combo("ParityComboBox", {"None", "Odd", "Even", "Mark", "Space"}, comm.Parity);
    m_dataBits = combo("DataBitsComboBox", {"4", "5", "6", "7", "8"}, comm.Databits);
    m_stopBits = combo("StopBitsComboBox", {"1", "1.5", "2"}, comm.Stopbits);
    // Software wins when both are set. Only XonXoffOut and OutCtsFlow are checked, so a component
    // set for RTS handshake alone opens showing None.
    const int flow = comm.FlowControl.XonXoffOut ? 2 : comm.FlowControl.OutCtsFlow ? 1 : 0;
    m_flow = combo("FlowComboBox", {"None", "Hardware (RTS/CTS)", "Software (XON/XOFF)"}, flow);
    form->addRow("COM port", m_port);
    form->addRow("Baud rate", m_baud);
    form->addRow("Parity", m_parity);
    form->addRow("Data bits", m_dataBits);
    form->addRow("Stop bits", m_stopBits);
    form->addRow("Flow control", m_flow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TVaCommConfigForm::apply()
{
    m_comm.PortName = m_port->currentText();
    m_comm.Baudrate = static_cast<TVaBaudrate>(m_baud->currentIndex() + 1);
    m_comm.Parity = static_cast<TVaParity>(m_parity->currentIndex());
    m_comm.Databits = static_cast<TVaDatabits>(m_dataBits->currentIndex());
    m_comm.Stopbits = static_cast<TVaStopbits>(m_stopBits->currentIndex());
    // A fresh TVaFlowControl replaces the old one, so fields the dialog does not show return to
    // their defaults.
    TVaFlowControl flow;
    flow.OutCtsFlow = m_flow->currentIndex() == 1;
    flow.ControlRts = m_flow->currentIndex() == 1 ? rtsHandshake : rtsDisabled;
    flow.XonXoffOut = flow.XonXoffIn = m_flow->currentIndex() == 2;
    m_comm.FlowControl = flow;
}

void TVaCommConfigForm::configure(TVaComm& comm, QWidget* parent)
{
    TVaCommConfigForm form(comm, parent);
    form.exec();
}
