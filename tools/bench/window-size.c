/* A GTK module for the start-up benchmark's reference browser: every top-level window gets
 * kalemba's window size and place (1280 x 820 at the screen's corner, which is where kalemba's
 * centred window lands on a display of that size) before it is first shown; the address bar is hidden, so that the page gets the whole window as in kalemba.
 * Build: cc -shared -fPIC -o libwindow-size.so window-size.c $(pkg-config --cflags --libs gtk+-3.0)
 * Use: GTK_MODULES=/path/to/libwindow-size.so program */
#include <gtk/gtk.h>

static gboolean on_realize(GSignalInvocationHint* hint, guint n, const GValue* values, gpointer data) {
  (void)hint;
  (void)n;
  (void)data;
  GObject* object = g_value_get_object(&values[0]);
  if (GTK_IS_ENTRY(object)) {  /* the address bar: the box that holds the address entry */
    GtkWidget* bar = gtk_widget_get_parent(GTK_WIDGET(object));
    if (bar && GTK_IS_BOX(bar)) gtk_widget_hide(bar);
  }
  if (GTK_IS_WINDOW(object) && gtk_window_get_window_type(GTK_WINDOW(object)) == GTK_WINDOW_TOPLEVEL) {
    gtk_window_set_default_size(GTK_WINDOW(object), 1280, 820);
    gtk_window_move(GTK_WINDOW(object), 0, 0);
  }
  return TRUE;
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv) {
  (void)argc;
  (void)argv;
  g_type_class_ref(GTK_TYPE_WIDGET);  /* its signals exist once the class is made */
  g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize, NULL, NULL);
}
