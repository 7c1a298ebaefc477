/** The shell's answer to "shell_config". */
export interface ShellConfig {
  serverOrigin: string;
  apiBase: string;
  wsBase: string;
  version: string;
  platform: string;
  updatesEnabled: boolean;
  systemLocales: string[];
}
