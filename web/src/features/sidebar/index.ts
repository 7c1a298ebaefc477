// Public entry of the sidebar feature: what other features may use of it.
export { Sidebar } from './sidebar';
export { SidebarRowsPlaceholder } from './sidebar-rows-placeholder';
