// The page's alert, confirm and prompt as dialogs of the application's own window.
//
// The engine's own dialogs carry "JavaScript - <address>" as their title, which shows the application's internal
// address to the user. These are ordinary message dialogs titled with the application's name, transient for the
// window, answered asynchronously: the page waits in its call until the dialog is closed.
//
// pkg-config: gtk+-3.0 webkit2gtk-4.1
#include "platform/gtk/internal.hpp"

namespace larkspin::platform::gtk {

namespace {

struct OpenDialog {
  WebKitScriptDialog* script;
  GtkWidget* entry;  // the prompt's text field; null for the other kinds
};

void on_response(GtkDialog* box, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(open->script)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open->script, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // A prompt left without OK answers null, as a dismissed prompt does.
      if (accepted) webkit_script_dialog_prompt_set_text(open->script, gtk_entry_get_text(GTK_ENTRY(open->entry)));
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  gtk_widget_destroy(GTK_WIDGET(box));
}

// Also runs when the window goes with the dialog still open: the page then gets the answer of a dismissal.
void on_destroy(GtkWidget*, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  webkit_script_dialog_close(open->script);
  webkit_script_dialog_unref(open->script);
  delete open;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script, gpointer) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                          alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
                                          webkit_script_dialog_get_message(script));
  const gchar* name = g_get_application_name();
  gtk_window_set_title(GTK_WINDOW(box), name != nullptr ? name : "");
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  auto* open = new OpenDialog{webkit_script_dialog_ref(script), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    const gchar* initial = webkit_script_dialog_prompt_get_default_text(script);
    gtk_entry_set_text(GTK_ENTRY(open->entry), initial != nullptr ? initial : "");
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
    gtk_box_pack_end(GTK_BOX(area), open->entry, FALSE, FALSE, 0);
  }
  g_signal_connect(box, "response", G_CALLBACK(on_response), open);
  g_signal_connect(box, "destroy", G_CALLBACK(on_destroy), open);
  gtk_widget_show_all(box);
  if (open->entry != nullptr) gtk_widget_grab_focus(open->entry);
  // Where no window manager hands the focus to a new window, presenting it takes the focus itself.
  gtk_window_present(GTK_WINDOW(box));
  return TRUE;
}

}  // namespace

void connect_script_dialogs(WebKitWebView* view, std::vector<SignalConnection>& signals) {
  signals.emplace_back(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace larkspin::platform::gtk
