// graytop: the processes that have been running longest.
int main() { return 0; }
